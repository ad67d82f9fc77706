// Sending the segments of a multipart upload, their results and retries, and
// the completion call.
#include "upload/KivraMultipartUploader.h"

#include "foundation/AnalyticsReporter.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "service/VSKAPIv5.h"
#include "upload/MultipartCompletion.h"
#include "upload/MultipartUploadError.h"
#include "upload/MultipartUploadManager.h"
#include "upload/StorageTiming.h"
#include "upload/StorageTransfers.h"

#include <QFileInfo>

#include <cmath>

namespace {
// Ten retries follow the first send, so a segment's eleventh counted failure ends the whole
// upload.
constexpr int MaxSegmentRetries = 10;

// Turns a platform error into the app's own error type, tagged with the place that gave up. The
// function name is passed in because the callers include lambdas, where __func__ would not name
// the method.
VSKError wrapped(const PlatformError& error, const char* function, int line)
{
    return VSKError::errorWithError(error, VSKError::location(__FILE__, function, line));
}

// The variant holds one of two error types. Once VSKError is ruled out, std::get for PlatformError
// cannot throw.
QString describe(const MultipartUploaderError& error)
{
    if (const auto* app = std::get_if<VSKError>(&error))
        return app->localizedDescription();
    return std::get<PlatformError>(error).localizedDescription();
}
} // namespace

// Copies the figures under m_lock and reports them after letting it go, because the delegate calls
// back into this uploader to read its upload.
void KivraMultipartUploader::updateProgress()
{
    VeskUploadRef upload;
    qint64 written = 0;
    qint64 total = 0;
    {
        QMutexLocker locker(&m_lock);
        Log::info(QStringLiteral("[multipart] Completed %1 of %2 segments")
                      .arg(m_completedSegments)
                      .arg(m_segmentsCount));
        upload = m_upload;
        total = m_totalBytes;
        // The last segment may be shorter than the others, so the product can overshoot the file.
        // With 25 bytes in segments of 10, three finished segments give 30, which is cut to 25.
        const qint64 stored = qMin<qint64>(qint64(m_completedSegments * m_segmentSize), m_totalBytes);
        // The last two percent are held back until the completion call succeeds: a file of 1000
        // bytes stops at 980 here, and finalizeMultipartUpload then reports 1000 of 1000.
        written = qint64(double(stored) * 0.98);
    }
    if (upload)
        upload->updateProgressWithBytesWritten(written, total);
    if (const auto delegate = m_delegate.lock())
        delegate->multipartUploaderDidUpdateProgress(this);
}

// Claims the next unsent index and sends it. It does nothing when cancelled, paused or out of
// segments, so callers need not check first.
void KivraMultipartUploader::uploadNextSegment()
{
    quint64 index = 0;
    {
        QMutexLocker locker(&m_lock);
        if (m_cancelled || m_isPaused || m_nextSegmentIndex >= m_segmentsCount)
            return;
        // The index is taken and advanced under one lock, so two callers cannot claim the same
        // segment. It stays claimed from here on; later sends of it go through uploadSegment, not
        // through this method.
        index = m_nextSegmentIndex++;
        // The segment is read from disk while it is sent; here it only has to
        // be there in full.
        const qint64 offset = qint64(index * m_segmentSize);
        const qint64 length = qMin<qint64>(qint64(m_segmentSize), m_totalBytes - offset);
        if (QFileInfo(m_path).size() >= offset + length && length > 0) {
            // uploadSegment takes m_lock itself, so the lock is let go before the call.
            locker.unlock();
            uploadSegment(index);
            return;
        }
    }
    // The file shrank or went away: the upload cannot be completed.
    Log::error(QStringLiteral("[multipart] Failed to read segment %1").arg(index));
    // A file that is too short is not retried: the error is tracked and the upload ends at once.
    trackSegmentError(index);
    completeWithError(
        MultipartUploadErrors::errorFromMultipartUploadError(MultipartUploadError::segmentError));
}

void KivraMultipartUploader::trackSegmentError(quint64 index)
{
    const PlatformError error =
        MultipartUploadErrors::errorFromMultipartUploadError(MultipartUploadError::segmentError);
    AnalyticsReporter::shared().trackError({error.domain, error.code, error.localizedDescription()},
                                           {{QStringLiteral("segment"), QString::number(index)}});
}

// The position in the list is the segment's index, so the entries must be in segment order. An
// entry whose "url" is empty is still returned; the URL check in uploadSegment catches it. The
// method takes m_lock, so it is called without it.
std::optional<QString> KivraMultipartUploader::getURLForSegment(quint64 index) const
{
    QMutexLocker locker(&m_lock);
    if (index < quint64(m_multipartURLs.size())) {
        const QVariantMap entry = m_multipartURLs.at(qsizetype(index)).toMap();
        if (entry.contains(QStringLiteral("url")))
            return entry.value(QStringLiteral("url")).toString();
    }
    if (m_hasMultipartURLs)
        Log::error(QStringLiteral("[multipart] No URL found for segment %1 in S3 details").arg(index));
    return std::nullopt;
}

// Sends one claimed segment, for the first time or as a retry. A pause parks the index in the
// deferred list instead of dropping it, since uploadNextSegment will not hand it out again.
void KivraMultipartUploader::uploadSegment(quint64 index)
{
    {
        QMutexLocker locker(&m_lock);
        if (m_cancelled)
            return;
        if (m_isPaused) {
            deferSegment(index);
            return;
        }
        const qint64 length =
            qMin<qint64>(qint64(m_segmentSize), m_totalBytes - qint64(index * m_segmentSize));
        Log::info(QStringLiteral("[multipart] Uploading segment %1 of %2 (%3 bytes)")
                      .arg(index)
                      .arg(m_segmentsCount)
                      .arg(length));
    }
    const std::optional<QString> address = getURLForSegment(index);
    if (!address) {
        Log::error(QStringLiteral("[multipart] No S3 details found for segment %1").arg(index));
        // A missing address ends the upload without a retry, as the same list would be read again.
        // An address that is present but malformed goes through the retry count below instead.
        completeWithError(
            MultipartUploadErrors::errorFromMultipartUploadError(MultipartUploadError::noS3Details));
        return;
    }
    const QUrl url(*address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        const PlatformError error =
            MultipartUploadErrors::errorFromMultipartUploadError(MultipartUploadError::invalidURL);
        Log::error(QStringLiteral("[multipart] segment %1 upload failed: %2")
                       .arg(index)
                       .arg(error.localizedDescription()));
        // Posted to the main thread like the failure of a real transfer, so both kinds share one
        // path for counting and waiting.
        Dispatch::onMainThread(
            [self = shared_from_this(), index, error] { self->handleSegmentUploadFailure(index, error); });
        return;
    }
    // The lock was free while the address was looked up and parsed, so a pause or cancellation may
    // have come in between. The state is checked again under the lock that also covers the start
    // of the transfer.
    QMutexLocker locker(&m_lock);
    if (m_cancelled)
        return;
    if (m_isPaused) {
        deferSegment(index);
        return;
    }
    // Creates the entry on a first send. On a retry it finds the entry that segmentAnswered left
    // in the Waiting state and uses it again.
    Task& task = m_tasks[index];
    task.url = url;
    startTransfer(index, task);
}

// uploadSegment calls this with m_lock held; the task reference points into m_tasks and must stay
// valid throughout.
void KivraMultipartUploader::startTransfer(quint64 index, Task& task)
{
    // The number comes from one counter shared by all segments, so no two transfers have the same
    // one. If segment 3 was sent as attempt 7 and is sent again as attempt 12, a late answer to 7
    // no longer matches and is dropped in segmentAnswered.
    task.attempt = ++m_attempts;
    task.state = TaskState::Running;
    const qint64 offset = qint64(index * m_segmentSize);
    // With 25 bytes in segments of 10, index 2 starts at offset 20 and has a length of 5, not 10.
    const qint64 length = qMin<qint64>(qint64(m_segmentSize), m_totalBytes - offset);
    const quint64 attempt = task.attempt;
    // A weak reference, so that a running transfer does not keep the uploader alive. An answer
    // that comes after its end is ignored.
    std::weak_ptr<KivraMultipartUploader> weak = weak_from_this();
    task.transfer = m_session.putFileSegment(
        task.url, m_path, offset, length, StorageTiming::requestTimeoutMs(),
        [weak, index, attempt](const StorageTransfers::Answer& answer) {
            const auto self = weak.lock();
            if (!self)
                return;
            if (answer.error) {
                Log::error(QStringLiteral("[multipart] S3 upload failed for segment %1: %2")
                               .arg(index)
                               .arg(answer.error->localizedDescription()));
                self->segmentAnswered(index, attempt, &*answer.error, {}, true);
            } else if (answer.status < 200 || answer.status > 299) {
                // A status outside 200 to 299 counts as a failure, redirects included. The status
                // itself goes only to the log; the error passed on is the general uploadFailed.
                Log::error(QStringLiteral("[multipart] S3 upload failed for segment %1 with status %2")
                               .arg(index)
                               .arg(answer.status));
                const PlatformError failed =
                    MultipartUploadErrors::errorFromMultipartUploadError(MultipartUploadError::uploadFailed);
                self->segmentAnswered(index, attempt, &failed, {}, true);
            } else {
                const QByteArray etag = answer.header("ETag");
                if (etag.isEmpty())
                    Log::info(QStringLiteral("[multipart] S3 upload successful for segment %1 (status %2)")
                                  .arg(index)
                                  .arg(answer.status));
                self->segmentAnswered(index, attempt, nullptr, etag, false);
            }
        });
}

// Takes the answer of one transfer, records it under the lock and hands the next step to the main
// thread. The failure pointer is read only when failed is true, and has to be valid only during
// the call.
void KivraMultipartUploader::segmentAnswered(quint64 index, quint64 attempt, const PlatformError* failure,
                                             const QByteArray& etag, bool failed)
{
    {
        QMutexLocker locker(&m_lock);
        const auto found = m_tasks.find(index);
        // Answers of transfers stopped by a pause or a cancellation count for nothing.
        if (m_cancelled || found == m_tasks.end() || found->second.attempt != attempt)
            return;
        // Zero marks that no transfer is running for this task any more. The entry itself stays
        // until segmentUploadCompleted erases it or a retry uses it again.
        found->second.transfer = 0;
        if (failed)
            found->second.state = TaskState::Waiting;
        else if (!etag.isEmpty())
            m_completedETags[index] = QString::fromLatin1(etag);
    }
    // The posted step holds a strong reference, so the uploader lives at least until that step has
    // run.
    auto self = shared_from_this();
    if (failed) {
        // Copied because the pointer refers to an object of the caller's, which may be gone when
        // the main thread gets to the posted step.
        const PlatformError error = *failure;
        Log::error(QStringLiteral("[multipart] segment %1 upload failed: %2")
                       .arg(index)
                       .arg(error.localizedDescription()));
        Dispatch::onMainThread([self, index, error] { self->handleSegmentUploadFailure(index, error); });
    } else {
        Log::info(QStringLiteral("[multipart] segment %1 uploaded successfully").arg(index));
        Dispatch::onMainThread([self, index] { self->segmentUploadCompleted(index); });
    }
}

// Decides between another try and giving up. The count belongs to the segment, so failures of one
// segment do not use up the retries of another.
void KivraMultipartUploader::handleSegmentUploadFailure(quint64 index, const PlatformError& error)
{
    int retries = 0;
    {
        QMutexLocker locker(&m_lock);
        if (m_cancelled)
            return;
        // A segment that has not failed before gets a count of 0 here, which makes its first wait
        // the shortest one.
        retries = m_segmentRetryCount[index];
        if (retries < MaxSegmentRetries)
            m_segmentRetryCount[index] = retries + 1;
    }
    if (retries >= MaxSegmentRetries) {
        Log::error(QStringLiteral("[multipart] segment %1 failed after %2 retry attempts")
                       .arg(index)
                       .arg(MaxSegmentRetries));
        // Called after the lock is released, with the last failure as the cause. The errors of
        // earlier tries are only in the log.
        completeWithError(wrapped(error, "handleSegmentUploadFailure", __LINE__));
        return;
    }
    // The wait doubles with each retry: 4000 ms shifted by 0 is 4 seconds, by 1 is 8, and by 9,
    // the last one, 2048 seconds. The log line shows this value before StorageTiming::retryWait
    // adjusts it.
    const auto wait = std::chrono::milliseconds(4000LL << retries);
    Log::info(QStringLiteral("[multipart] Retrying segment %1 (attempt %2/%3) after %4 seconds")
                  .arg(index)
                  .arg(retries + 1)
                  .arg(MaxSegmentRetries)
                  .arg(double(wait.count()) / 1000.0, 0, 'f', 1));
    std::weak_ptr<KivraMultipartUploader> weak = weak_from_this();
    // The timer does not look at the pause. If it fires while paused, uploadSegment defers the
    // segment, and the retry already counted stays counted.
    Dispatch::afterOnMain(int(StorageTiming::retryWait(wait).count()), [weak, index] {
        if (const auto self = weak.lock(); self && !self->isCancelled())
            self->uploadSegment(index);
    });
}

// Counts a stored segment and moves the upload on. Each finished segment starts at most one new
// one, so the number of transfers in flight does not grow.
void KivraMultipartUploader::segmentUploadCompleted(quint64 index)
{
    bool all = false;
    {
        QMutexLocker locker(&m_lock);
        if (m_cancelled)
            return;
        // With the task gone, a further answer for this segment finds no entry in segmentAnswered
        // and cannot be counted twice.
        m_tasks.erase(index);
        ++m_completedSegments;
        // Decided under the same lock as the increment, so that only the segment bringing the
        // count to the total leads to the completion call.
        all = m_completedSegments == m_segmentsCount;
    }
    updateProgress();
    if (!all) {
        uploadNextSegment();
        return;
    }
    {
        QMutexLocker locker(&m_lock);
        if (m_isPaused) {
            // The last segment can finish during a pause. The flag records that the completion
            // call is still owed, since no later segment will trigger it.
            m_finalizePending = true;
            return;
        }
    }
    finalizeMultipartUpload();
}

// Takes no lock itself, because uploadSegment calls it with m_lock already held.
void KivraMultipartUploader::deferSegment(quint64 index)
{
    m_deferredSegments.push_back(index);
    Log::info(QStringLiteral("[multipart] Deferred segment %1 while paused").arg(index));
}

// Copies what the completion needs, checks it, and leaves the request with its repeats to
// MultipartCompletion. Results come back to the main thread, and cancellation is checked again at
// each stage because it can arrive between them.
void KivraMultipartUploader::finalizeMultipartUpload()
{
    QString url;
    QString key;
    QString multipartId;
    QStringList parts;
    {
        QMutexLocker locker(&m_lock);
        if (m_cancelled)
            return;
        url = m_completionURL;
        key = m_key;
        multipartId = m_multipartId;
        // Walks the ETags by segment index: if segments finish in the order 2, 0, 1, the list is
        // still 0, 1, 2.
        for (const auto& etag : m_completedETags)
            if (etag)
                parts << *etag;
    }
    Log::info(QStringLiteral("[multipart] All segments uploaded, finalizing multipart upload"));

    auto self = shared_from_this();
    // Posts even the errors found right here, so the uploader is not completed from inside this
    // call. A cancellation that comes before the posted step runs silences the error.
    auto fail = [self](const MultipartUploaderError& error) {
        Dispatch::onMainThread([self, error] {
            if (self->isCancelled())
                return;
            Log::error(
                QStringLiteral("[multipart] Failed to finalize multipart upload: %1").arg(describe(error)));
            self->completeWithError(error);
        });
    };
    if (url.isEmpty()) {
        Log::error(QStringLiteral("[multipart] No callback URL found in s3Data for finalization"));
        fail(
            wrapped(MultipartUploadErrors::errorFromMultipartUploadError(MultipartUploadError::noCallbackURL),
                    "finalizeMultipartUploadWithCompletion", __LINE__));
        return;
    }
    if (key.isEmpty()) {
        Log::error(QStringLiteral("[multipart] No key found in s3Data for finalization"));
        fail(wrapped(MultipartUploadErrors::errorFromMultipartUploadError(MultipartUploadError::noS3Key),
                     "finalizeMultipartUploadWithCompletion", __LINE__));
        return;
    }
    if (isCancelled()) {
        Log::info(QStringLiteral("[multipart] Finalizing multipart upload canceled"));
        return;
    }
    std::weak_ptr<KivraMultipartUploader> weak = self;
    const VeskUploadRef record = upload();
    const VSKDropRef item = record ? record->drop() : nullptr;
    // Without a drop the slug is empty, and MultipartCompletion then cannot fetch the item to
    // check a 409 against it.
    MultipartCompletion::start(
        {url, key, multipartId, parts, item ? item->slug() : QString()},
        [weak] {
            const auto uploader = weak.lock();
            return uploader && !uploader->isCancelled();
        },
        [weak, fail](VSKAPIv5::DropRecord finished, std::optional<PlatformError> error) {
            const auto self = weak.lock();
            if (!self || self->isCancelled())
                return;
            if (error) {
                Log::error(QStringLiteral("[multipart] Finalization request failed: %1")
                               .arg(error->localizedDescription()));
                fail(wrapped(*error, "finalizeMultipartUploadWithCompletion", __LINE__));
                return;
            }
            // The stored object's checksum (the part-hash form) is the drop's
            // from now on: the cache file is checked against it, not fetched.
            const VeskUploadRef finishedUpload = self->upload();
            // Needs a drop, a returned record and an ETag in it; if one is missing, the drop keeps
            // the checksum it had.
            if (const VSKDropRef drop = finishedUpload ? finishedUpload->drop() : nullptr;
                drop && finished && !finished->etag().isEmpty())
                drop->setEtag(finished->etag());
            Dispatch::onMainThread([self] {
                if (self->isCancelled())
                    return;
                const VeskUploadRef upload = self->upload();
                const qint64 total = self->totalBytes();
                // Brings the progress from the 98 percent kept by updateProgress to the full size,
                // before completion is reported.
                if (upload)
                    upload->updateProgressWithBytesWritten(total, total);
                if (const auto delegate = self->m_delegate.lock())
                    delegate->multipartUploaderDidUpdateProgress(self.get());
                Log::info(QStringLiteral("[multipart] Multipart upload finalized successfully"));
                self->reportCompletion(std::nullopt);
            });
        });
}
