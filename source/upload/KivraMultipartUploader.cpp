// Preparing, starting, pausing, resuming and ending a multipart upload.
#include "upload/KivraMultipartUploader.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "service/MultipartPartSizing.h"
#include "upload/MultipartUploadError.h"
#include "upload/MultipartUploadManager.h"
#include "upload/StorageTransfers.h"

#include <QFile>
#include <QFileInfo>

KivraMultipartUploader::KivraMultipartUploader(Private,
                                               std::weak_ptr<KivraMultipartUploaderDelegate> delegate,
                                               StorageTransfers& session)
    : m_delegate(std::move(delegate)), m_session(session)
{
}

KivraMultipartUploader::~KivraMultipartUploader() = default;

// The Private tag keeps other code from calling the public constructor that make_shared needs.
// Shared ownership is required, because completeWithError() calls shared_from_this().
std::shared_ptr<KivraMultipartUploader>
KivraMultipartUploader::initWithDelegate(std::weak_ptr<KivraMultipartUploaderDelegate> delegate)
{
    return std::make_shared<KivraMultipartUploader>(Private(), std::move(delegate),
                                                    MultipartUploadManager::shared().multipartSession());
}

// Must run before uploadWithUpload(), which sizes its per-segment tables from the count worked out
// here.
void KivraMultipartUploader::initUploadWithFileAtURL(const QUrl& fileURL)
{
    QMutexLocker locker(&m_lock);
    m_fileURL = fileURL;
    // A URL that is not a local file gives an empty path, which ends up as size 0 below.
    m_path = fileURL.toLocalFile();
    // A size that cannot be read leaves the upload without segments; starting
    // it then ends it with fileNotFound, once the upload record is attached.
    const QFileInfo info(m_path);
    m_totalBytes = info.isFile() ? info.size() : 0;
    m_segmentSize = quint64(MultipartPartSizing::partSize(m_totalBytes));
    m_segmentsCount = quint64(MultipartPartSizing::partCount(m_totalBytes));
    Log::info(QStringLiteral("[multipart] File size: %1 bytes, Segment size: %2 bytes, Total segments: %3")
                  .arg(m_totalBytes)
                  .arg(m_segmentSize)
                  .arg(m_segmentsCount));
}

// Stores the service's details, then checks the file, the segment count and the addresses in that
// order; the first check that fails decides the error. Each failure goes through
// completeWithError(), which also marks the uploader cancelled, so nothing can start afterwards.
void KivraMultipartUploader::uploadWithUpload(const VeskUploadRef& upload, const QVariantMap& s3Data)
{
    quint64 count = 0;
    std::optional<quint64> firstWithoutAddress;
    {
        QMutexLocker locker(&m_lock);
        m_upload = upload;
        m_completionURL = s3Data.value(QStringLiteral("callback_url")).toString();
        m_s3Params = s3Data.value(QStringLiteral("s3")).toMap();
        m_multipartId = m_s3Params.value(QStringLiteral("multipart_id")).toString();
        // Kept apart from the list because toList() gives an empty list both for a missing
        // "put_url" and for an empty one.
        m_hasMultipartURLs = m_s3Params.contains(QStringLiteral("put_url"));
        m_multipartURLs = m_s3Params.value(QStringLiteral("put_url")).toList();
        m_key = m_s3Params.value(QStringLiteral("key")).toString();
        // One slot per segment, indexed by segment number; an empty slot means no ETag has been
        // stored yet.
        m_completedETags.assign(m_segmentsCount, std::nullopt);
        m_segmentRetryCount.assign(m_segmentsCount, 0);
        // Copied so the checks below can run without the lock; fileURL() and isCancelled() take it
        // themselves, and the mutex is not recursive.
        count = m_segmentsCount;
    }
    const VSKDropRef drop = upload ? upload->drop() : nullptr;
    Log::info(QStringLiteral("[multipart] Starting multipart at: %1")
                  .arg(drop ? drop->shareURL().toString() : QStringLiteral("(null)")));
    Log::info(QStringLiteral("[multipart] Starting multipart upload for: %1")
                  .arg(upload ? upload->filename() : QStringLiteral("(null)")));
    updateProgress();

    // Opened just to prove that it can be read, then closed again. This comes before the count
    // check so that a missing file is reported as fileNotFound and not as an empty one.
    QFile file(fileURL().toLocalFile());
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly)) {
        completeWithError(
            MultipartUploadErrors::errorFromMultipartUploadError(MultipartUploadError::fileNotFound));
        return;
    }
    file.close();
    if (count == 0) {
        // An empty file has no part to send, so it could never be completed.
        Log::error(QStringLiteral("[multipart] The file is empty, nothing to upload"));
        completeWithError(
            MultipartUploadErrors::errorFromMultipartUploadError(MultipartUploadError::segmentError));
        return;
    }
    // Every segment needs its address; a short list ends the upload before
    // anything is sent rather than after part of the file went up.
    for (quint64 i = 0; i < count && !firstWithoutAddress; ++i)
        if (!getURLForSegment(i))
            firstWithoutAddress = i;
    if (firstWithoutAddress) {
        Log::error(
            QStringLiteral("[multipart] No S3 details found for segment %1").arg(*firstWithoutAddress));
        completeWithError(
            MultipartUploadErrors::errorFromMultipartUploadError(MultipartUploadError::noS3Details));
        return;
    }

    {
        // Until m_started is set, resume() opens no new segments, so a pause and resume before
        // this point cannot send anything ahead of the checks.
        QMutexLocker locker(&m_lock);
        m_nextSegmentIndex = 0;
        m_started = true;
    }
    // With a limit of 4, a file of 2 segments starts 2 and a file of 10 starts 4. Cancellation is
    // checked again before each start, since cancel() may come from another thread.
    const quint64 first = qMin<quint64>(MultipartUploadManager::MAX_CONCURRENT_UPLOADS, count);
    for (quint64 i = 0; i < first && !isCancelled(); ++i)
        uploadNextSegment();
}

// Does nothing when already paused or cancelled. Only running tasks are touched; one waiting for
// its retry keeps its state.
void KivraMultipartUploader::pause()
{
    QMutexLocker locker(&m_lock);
    if (m_cancelled || m_isPaused)
        return;
    Log::info(QStringLiteral("[multipart] Pausing multipart upload"));
    m_isPaused = true;
    // A transfer under way is stopped and goes out again, whole, on resume.
    for (auto& [index, task] : m_tasks) {
        if (task.state != TaskState::Running)
            continue;
        if (task.transfer)
            m_session.cancel(task.transfer);
        task.transfer = 0;
        // The counter is shared by all tasks, so the new number differs from any handed out
        // before: with m_attempts at 7, the task gets 8.
        task.attempt = ++m_attempts; // the stopped transfer's answer is ignored
        task.state = TaskState::Suspended;
    }
}

// Restarts work in a fixed order: suspended transfers first, then segments held back during the
// pause, then either the pending completion or new segments up to the limit.
void KivraMultipartUploader::resume()
{
    std::vector<quint64> held;
    bool finalize = false;
    {
        QMutexLocker locker(&m_lock);
        if (m_cancelled || !m_isPaused)
            return;
        Log::info(QStringLiteral("[multipart] Resuming multipart upload"));
        m_isPaused = false;
        for (auto& [index, task] : m_tasks)
            if (task.state == TaskState::Suspended)
                startTransfer(index, task);
        // The swap empties the member while the lock is held, so each held segment is taken once;
        // the calls that follow run without the lock.
        held.swap(m_deferredSegments);
        finalize = m_finalizePending;
        m_finalizePending = false;
    }
    for (const quint64 index : held)
        uploadSegment(index);
    // A completion held back by the pause runs in place of the loop that opens new segments.
    if (finalize) {
        finalizeMultipartUpload();
        return;
    }
    // Conditions are read afresh under the lock each round, as another thread may pause or cancel
    // in between. The limit counts every entry in m_tasks, including those waiting for a retry:
    // with a limit of 4 and 3 entries there is room for one more.
    for (;;) {
        {
            QMutexLocker locker(&m_lock);
            if (m_cancelled || m_isPaused || !m_started ||
                m_tasks.size() >= size_t(MultipartUploadManager::MAX_CONCURRENT_UPLOADS) ||
                m_nextSegmentIndex >= m_segmentsCount)
                break;
        }
        uploadNextSegment();
    }
}

// The flag is set and the tasks are dropped under one lock, so no other thread sees a cancelled
// uploader with tasks left. The report follows after the lock is released.
void KivraMultipartUploader::cancel()
{
    Log::info(QStringLiteral("[multipart] Cancelling multipart upload"));
    {
        QMutexLocker locker(&m_lock);
        m_cancelled = true;
        cancelAllTasks();
    }
    reportCompletion(MultipartUploadErrors::errorFromMultipartUploadError(MultipartUploadError::cancelled));
}

// Tasks without a transfer, such as suspended ones, have nothing to stop in the session and are
// just dropped.
void KivraMultipartUploader::cancelAllTasks()
{
    for (const auto& [index, task] : m_tasks)
        if (task.transfer)
            m_session.cancel(task.transfer);
    m_tasks.clear();
    m_deferredSegments.clear();
}

// Stops everything at once on the calling thread, but leaves the report to the main thread.
void KivraMultipartUploader::completeWithError(const MultipartUploaderError& error)
{
    {
        QMutexLocker locker(&m_lock);
        m_cancelled = true;
        cancelAllTasks();
    }
    // The captured shared pointer keeps the uploader alive until the report has run. If cancel()
    // reports first, this later report finds m_reported set and is dropped.
    Dispatch::onMainThread([self = shared_from_this(), error] { self->reportCompletion(error); });
}

// The delegate hears of the end at most once: the first caller sets m_reported, and later ones
// return whatever their error.
void KivraMultipartUploader::reportCompletion(const std::optional<MultipartUploaderError>& error)
{
    {
        QMutexLocker locker(&m_lock);
        if (m_reported)
            return;
        m_reported = true;
    }
    // Called without m_lock, so the delegate may use the accessors below without deadlocking. If
    // the delegate is already gone, the report is lost and not repeated.
    if (const auto delegate = m_delegate.lock())
        delegate->multipartUploaderDidCompleteWithError(this, error);
}

// Like the other accessors, returns a copy made under the lock; the state may change as soon as
// the call returns.
VeskUploadRef KivraMultipartUploader::upload() const
{
    QMutexLocker locker(&m_lock);
    return m_upload;
}

QUrl KivraMultipartUploader::fileURL() const
{
    QMutexLocker locker(&m_lock);
    return m_fileURL;
}

qint64 KivraMultipartUploader::totalBytes() const
{
    QMutexLocker locker(&m_lock);
    return m_totalBytes;
}

quint64 KivraMultipartUploader::segmentSize() const
{
    QMutexLocker locker(&m_lock);
    return m_segmentSize;
}

quint64 KivraMultipartUploader::segmentsCount() const
{
    QMutexLocker locker(&m_lock);
    return m_segmentsCount;
}

quint64 KivraMultipartUploader::completedSegments() const
{
    QMutexLocker locker(&m_lock);
    return m_completedSegments;
}

bool KivraMultipartUploader::isPaused() const
{
    QMutexLocker locker(&m_lock);
    return m_isPaused;
}

// Also true after a failure, since completeWithError() sets the same flag.
bool KivraMultipartUploader::isCancelled() const
{
    QMutexLocker locker(&m_lock);
    return m_cancelled;
}
