/*
 * Saves the playlist text to disk and uploads that file to the recording's drop, retrying one
 * second after a failure. onRun() does both steps in each attempt, and the storage client's answer
 * settles the job. Only a finalizing job tells the rest of the application: the answer queues the
 * completed notification, while onRemove() queues the failed one after the last attempt. Both are
 * posted on the main thread.
 */
#include "livesegments/VeskHLSManifestUploadJob.h"

#include "drops/VSKDrop.h"
#include "dropsui/client/VeskSaveToDiskController.h"
#include "foundation/Logger.h"
#include "platform/Dispatch.h"
#include "platform/JobParameter.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "service/VSKError.h"
#include "upload/VSKS3Manager.h"
#include "upload/VeskUpload.h"

#include <QStringDecoder>

std::unique_ptr<VeskHLSManifestUploadJob> VeskHLSManifestUploadJob::fromParams(const QVariantMap& params)
{
    const auto data = JobParameter::read<QByteArray>(params, QStringLiteral("playlistData"));
    const auto fileName = JobParameter::read<QString>(params, QStringLiteral("fileName"));
    const auto mimeType = JobParameter::read<QString>(params, QStringLiteral("mimeType"));
    const auto finalize = JobParameter::read<bool>(params, QStringLiteral("finalize"));
    const auto drop = JobParameter::read<VSKDropRef>(params, QStringLiteral("drop"));
    const auto details = JobParameter::read<QVariantMap>(params, QStringLiteral("s3Details"));
    // The test is whether each value is present, so a "finalize" of false passes and makes an
    // ordinary, non-final upload.
    if (!data || !fileName || !mimeType || !finalize || !drop || !details)
        return nullptr;
    std::unique_ptr<VeskHLSManifestUploadJob> job(new VeskHLSManifestUploadJob);
    job->m_playlistData = *data;
    job->m_fileName = *fileName;
    job->m_mimeType = *mimeType;
    job->m_finalize = *finalize;
    job->m_drop = *drop;
    job->m_s3Details = *details;
    return job;
}

void VeskHLSManifestUploadJob::onRun(JobCallback callback)
{
    Logger::common(QStringLiteral("[hls] %1 upload starting - isFinal: %2")
                       .arg(m_fileName, m_finalize ? QStringLiteral("true") : QStringLiteral("false")));
    // The decoder keeps its error state, so hasError() is asked after decoding. One invalid UTF-8
    // sequence empties the whole text, and the saved file then holds just the line feed added
    // below.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(m_playlistData);
    if (decoder.hasError())
        text.clear();
    // The writer's playlist text has no line end after its last line, so one is added. It goes
    // into the local copy and m_playlistData stays as it was, so a retry does not add a second
    // one.
    text.append(QLatin1Char('\n'));
    // When saving gives no URL, the upload is still started with an empty one, and the client's
    // answer decides how the attempt ends.
    const std::optional<QUrl> saved =
        VeskSaveToDiskController::sharedController().saveUploadData(text.toUtf8(), m_fileName);

    // The answer works on copies of these values and not on the job, so it does not depend on the
    // job still being there.
    const bool finalize = m_finalize;
    const QString fileName = m_fileName;
    const VSKDropRef drop = m_drop;
    VSKS3Manager::sharedClient().uploadFile(
        saved.value_or(QUrl()), m_fileName, m_mimeType, m_drop, m_s3Details, m_finalize, {},
        [callback, finalize, fileName, drop](const QVariant& result, const std::optional<VSKError>& error) {
            if (error) {
                Logger::common(QStringLiteral("[hls] %1 failed to upload with error: %2")
                                   .arg(fileName, error->message()));
                callback.fail(JobError(QStringLiteral("com.halvex.OrvaneMacOSX"), -1, error->message(),
                                       {{QStringLiteral("message"), error->message()}}));
                return;
            }
            if (finalize) {
                // The result and the drop are captured by value because this block runs later on
                // the main thread; the job is reported as succeeded without waiting for it.
                Dispatch::asyncMain([result, drop] {
                    const VeskUploadRef upload = VeskUpload::uploadForDrop(drop);
                    // The thumbnail is touched only when the answer carries a drop reference. A
                    // null reference clears it to an empty URL, and any other kind of result
                    // leaves it as it is. The notification is posted in each case.
                    if (result.metaType() == QMetaType::fromType<VSKDropRef>() && upload->drop()) {
                        const VSKDropRef finished = result.value<VSKDropRef>();
                        upload->drop()->setThumbnailURL(finished ? finished->thumbnailURL() : QUrl());
                    }
                    NotificationCenter::defaultCenter().post(VeskUpload::CompletedNotification,
                                                             QVariant::fromValue(upload));
                });
            }
            callback.succeed();
        });
}

RetryAnswer VeskHLSManifestUploadJob::onRetry(const JobError& error)
{
    Q_UNUSED(error);
    Logger::common(QStringLiteral("[hls] upload retried manifest"));
    return RetryAnswer::after(std::chrono::seconds(1));
}

void VeskHLSManifestUploadJob::onRemove(const JobResult& result)
{
    if (result.isSuccess()) {
        Logger::common(QStringLiteral("[hls] manifest upload succeeded"));
        return;
    }
    Logger::common(QStringLiteral("[hls] manifest upload failed: %1").arg(result.error().description()));
    // A finalizing upload that ended failed tells the application once, not
    // after every attempt.
    if (m_finalize) {
        // The drop is copied so that the queued block does not need the job, which is being
        // removed.
        const VSKDropRef drop = m_drop;
        Dispatch::asyncMain([drop] {
            NotificationCenter::defaultCenter().post(VeskUpload::FailedNotification,
                                                     QVariant::fromValue(VeskUpload::uploadForDrop(drop)));
        });
    }
}
