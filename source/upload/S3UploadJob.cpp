/*
 * Runs one form upload as a queue job and turns the storage client's answer into a retry decision
 * and a final report. Control goes from onRun to the client, whose answer ends the run through the
 * JobCallback; a failure travels as a JobError to onRetry, and onRemove settles what is left once
 * the queue lets the job go. The answer and the job meet only in the shared State, where taking
 * the completion empties it, so the side that takes it first is the one that calls it. Reports to
 * the completion are posted to the main thread.
 */
#include "upload/S3UploadJob.h"

#include "platform/Dispatch.h"
#include "platform/JobCallback.h"
#include "platform/JobParameter.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "upload/MultipartUploadError.h"
#include "upload/StorageTiming.h"
#include "upload/VSKS3Manager.h"
#include "upload/VeskUpload.h"

namespace {
// toJobError writes the HTTP status under this key and onRetry reads it back, so both must use the
// same one.
const QString StatusKey = QStringLiteral("status");
} // namespace

S3UploadJob::S3UploadJob(const QVariantMap& params)
    : m_fileURL(params.value(FileURLKey).toUrl()), m_filename(params.value(FileNameKey).toString()),
      m_mimeType(params.value(MimeTypeKey).toString()), m_finalize(params.value(FinalizeKey).toBool()),
      m_drop(JobParameter::read<VSKDropRef>(params, DropKey).value_or(nullptr)),
      m_s3Details(params.value(S3DetailsKey).toMap()),
      m_progress(JobParameter::read<Progress>(params, ProgressKey).value_or(nullptr))
{
    // The completion lives in the shared state, not in a field of the job, because both the
    // client's answer and onRemove may take it.
    m_state->completion = JobParameter::read<Completion>(params, CompletionKey).value_or(nullptr);
}

JobError S3UploadJob::toJobError(const VSKError& error)
{
    return JobError(error.domain(), error.code(), error.localizedDescription(),
                    {{StatusKey, error.statusCode()}});
}

void S3UploadJob::onRun(JobCallback callback)
{
    Log::info(
        QStringLiteral("[s3] upload starting - isFinal: %1 - %2 ").arg(m_finalize ? 1 : 0).arg(m_filename));
    // Copied to a local so that the lambda captures no `this`: a report may come after the job is
    // destroyed.
    const Progress progress = m_progress;
    VSKS3Manager::sharedClient().uploadFile(
        m_fileURL, m_filename, m_mimeType, m_drop, m_s3Details, m_finalize,
        [progress](qint64, qint64 written, qint64 expected) {
            if (progress)
                progress(written, expected);
        },
        [state = m_state, finalize = m_finalize, drop = m_drop, callback](QVariant result,
                                                                          std::optional<VSKError> error) {
            // Main thread.
            if (error) {
                if (finalize) {
                    // Stored before callback.fail so that onRemove finds it if this failure is the
                    // last. Each failed run overwrites the error of the one before, and the
                    // completion gets this VSKError, not the reduced JobError.
                    QMutexLocker locker(&state->lock);
                    state->error = error;
                }
                callback.fail(toJobError(*error));
                return;
            }
            if (finalize) {
                // Taken before callback.succeed, so that onRemove has nothing left to call for a
                // finalising job.
                const Completion completion = state->take();
                Dispatch::asyncMain([completion, drop, result] {
                    const VeskUploadRef record = VeskUpload::uploadForDrop(drop);
                    // The thumbnail is copied only if the answer is a drop and the upload record
                    // still holds one; a null finished drop clears the address.
                    if (result.canConvert<VSKDropRef>() && record && record->drop()) {
                        const VSKDropRef finished = result.value<VSKDropRef>();
                        drop->setThumbnailURL(finished ? finished->thumbnailURL() : QUrl());
                    }
                    if (completion)
                        completion(result, std::nullopt);
                });
            }
            callback.succeed();
        });
}

// Decides by status first, then by domain and code: 403, 200 or 299 end the job, 500 waits and
// runs again. An error without a status reads as 0 and is retried too, unless it is the user's
// cancellation.
RetryAnswer S3UploadJob::onRetry(const JobError& error)
{
    Log::info(QStringLiteral("[s3] upload retry"));
    const PlatformError cause{error.domain(), error.code(), {}, {}};
    const qint64 status = error.userInfo().value(StatusKey).toLongLong();
    // A 2xx answer the upload could not use (no object key or ETag) comes the
    // same way again: the upload fails at once, to be retried by the user.
    const bool unusableAnswer = status >= 200 && status <= 299;
    if (status == 403 || unusableAnswer || MultipartUploadErrors::isUserCancellation(cause)) {
        Log::info(QStringLiteral("[s3] upload retry canceled"));
        return RetryAnswer::cancel();
    }
    return RetryAnswer::exponential(StorageTiming::retryWait(std::chrono::seconds(1)));
}

void S3UploadJob::onRemove(const JobResult& result)
{
    if (result.isSuccess()) {
        Log::info(QStringLiteral("[s3] upload succeeded"));
        return;
    }
    Log::error(QStringLiteral("[s3] upload error ") + result.error().description());
    // take() locks the same mutex, which is not recursive, so it must have returned before the
    // error is read under the lock below.
    const Completion completion = m_state->take();
    std::optional<VSKError> error;
    {
        QMutexLocker locker(&m_state->lock);
        error = m_state->error;
    }
    // A job that does not finalise ends with an empty result and no error; the cause is in the log
    // alone.
    if (!m_finalize) {
        if (completion)
            Dispatch::asyncMain([completion] { completion({}, std::nullopt); });
        return;
    }
    if (!error) {
        // Ended by the job queue before a run reported (cancelled or shut down).
        const JobError& ended = result.error();
        error = VSKError::errorWithError(PlatformError{ended.domain(), ended.code(), {}, ended.message()},
                                         VSKError::location(__FILE__, "onRemove(result:)", __LINE__), true);
    }
    const bool cancelled = MultipartUploadErrors::isUserCancellation(*error);
    const VSKDropRef drop = m_drop;
    // Captures copies, since the job may be gone when the main thread gets here. Observers hear of
    // the failure before the completion runs.
    Dispatch::asyncMain([completion, error, cancelled, drop] {
        // The failure is announced once, when the job has given up, not after
        // every run that is retried.
        if (!cancelled)
            NotificationCenter::defaultCenter().post(VeskUpload::FailedNotification,
                                                     QVariant::fromValue(VeskUpload::uploadForDrop(drop)));
        if (completion)
            completion({}, error);
    });
}
