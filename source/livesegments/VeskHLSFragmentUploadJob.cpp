/*
 * Turns job parameters into an upload of one segment file and settles the job from the storage
 * client's answer. fromParams() builds the job, onRun() starts an attempt, onRetry() sets the
 * pause before another one, and onRemove() sees the end result. Success is reported from the
 * answer and failure from onRemove(), so a single failed attempt stays silent. Both go through the
 * shared Outcome, which gives its completion away once.
 */
#include "livesegments/VeskHLSFragmentUploadJob.h"

#include "drops/VSKDrop.h"
#include "foundation/Logger.h"
#include "platform/JobParameter.h"
#include "platform/Log.h"
#include "service/VSKError.h"
#include "upload/VSKS3Manager.h"

#include <QFileInfo>

namespace {

JobError jobErrorFrom(const PlatformError& error)
{
    return JobError(error.domain, error.code, error.description, error.userInfo);
}

} // namespace

std::unique_ptr<VeskHLSFragmentUploadJob> VeskHLSFragmentUploadJob::fromParams(const QVariantMap& params)
{
    const auto url = JobParameter::read<QUrl>(params, QStringLiteral("fragmentURL"));
    const auto mimeType = JobParameter::read<QString>(params, QStringLiteral("mimeType"));
    if (!url || !mimeType)
        return nullptr;
    std::unique_ptr<VeskHLSFragmentUploadJob> job(new VeskHLSFragmentUploadJob);
    job->m_fragmentURL = *url;
    // The last part of the URL's path, so ".../live/part00003.ts" gives "part00003.ts"; it is both
    // the upload name and the name in the log.
    job->m_filename = QFileInfo(url->path()).fileName();
    job->m_mimeType = *mimeType;
    // A missing drop or missing details still make a job: onRun() turns them into a job error, so
    // the failure takes the normal job path.
    job->m_drop = JobParameter::read<VSKDropRef>(params, QStringLiteral("drop")).value_or(nullptr);
    job->m_s3Details =
        JobParameter::read<QVariantMap>(params, QStringLiteral("s3Details")).value_or(QVariantMap());
    job->m_outcome->completion =
        JobParameter::read<HLSUploadCompletion>(params, QStringLiteral("completion")).value_or(nullptr);
    return job;
}

void VeskHLSFragmentUploadJob::Outcome::report(HLSUploadStatus status)
{
    // The completion is swapped out under the lock but called after it is released, so it may
    // itself lead back here without a deadlock. A second report finds an empty completion and does
    // nothing.
    HLSUploadCompletion taken;
    {
        const std::lock_guard locker(lock);
        taken.swap(completion);
    }
    if (taken)
        taken(status);
}

void VeskHLSFragmentUploadJob::onRun(JobCallback callback)
{
    if (!m_drop || m_s3Details.isEmpty()) {
        Log::error(QStringLiteral("[hls] drop or s3Details is nil prior to fragment upload starting"));
        callback.fail(JobError(FragmentUploadErrorDomain, noDropOrS3,
                               QStringLiteral("No drop or storage details for the segment.")));
        return;
    }
    const QString name = m_filename;
    // The storage client answers on the main thread, possibly after the job was
    // cancelled and has gone: the answer holds only what it needs.
    const std::shared_ptr<Outcome> outcome = m_outcome;
    VSKS3Manager::sharedClient().uploadFile(
        m_fragmentURL, m_filename, m_mimeType, m_drop, m_s3Details, false, {},
        [outcome, callback, name](const QVariant& result, const std::optional<VSKError>& error) {
            // An answer to a job already settled, for example by cancelling, is dropped whole: a
            // late success is neither logged nor reported.
            if (callback.isDone())
                return;
            if (error) {
                Logger::common(
                    QStringLiteral("[hls] %1 failed to upload with error: %2").arg(name, error->message()));
                Log::error(QStringLiteral("[hls] Fragment %1 upload failed. Will retry up to %2x")
                               .arg(name)
                               .arg(RetryLimit));
                // The underlying error, with its own domain and code, is passed on only when the
                // result is a text other than "success". Otherwise the job fails with the general
                // code -1 and the message.
                const bool failedText =
                    result.typeId() == QMetaType::QString && result.toString() != QLatin1String("success");
                if (failedText && error->error()) {
                    callback.fail(jobErrorFrom(*error->error()));
                    return;
                }
                callback.fail(JobError(ErrorDomain, -1, error->message(),
                                       {{QStringLiteral("message"), error->message()}}));
                return;
            }
            Logger::common(QStringLiteral("[hls] %1 successfully uploaded").arg(name));
            // Success has to be reported here, because onRemove() returns without a report when
            // the job succeeded.
            outcome->report(HLSUploadStatus::success);
            callback.succeed();
        });
}

RetryAnswer VeskHLSFragmentUploadJob::onRetry(const JobError& error)
{
    Q_UNUSED(error);
    Logger::common(QStringLiteral("[hls] upload retried %1").arg(m_filename));
    // The pause is one second whatever the error was; attempts are not counted here.
    return RetryAnswer::after(std::chrono::seconds(1));
}

void VeskHLSFragmentUploadJob::onRemove(const JobResult& result)
{
    if (result.isSuccess())
        return;
    Log::error(QStringLiteral("[hls] upload error %1").arg(result.error().description()));
    m_outcome->report(HLSUploadStatus::failed);
}
