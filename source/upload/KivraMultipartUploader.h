#pragma once

#include "upload/KivraMultipartUploaderDelegate.h"
#include "upload/VeskUpload.h"

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class StorageTransfers;

// Puts one local file into object storage in parts: each segment goes up with a
// PUT to its own presigned address, at most MAX_CONCURRENT_UPLOADS at once, a
// failed segment is retried after 4 × 2^n s (11 attempts in all), and once every
// segment is stored the upload is completed through the service with the
// segments' ETags. Segments are streamed from the file while they are sent;
// nothing of the file is held in memory.
//
// Pause, resume and cancel may be called from any thread. Pausing stops the
// transfers under way (they go out again, whole, on resume) and holds back the
// segments that come due. Results of segments, the completion call and the
// delegate's completion (except for cancel(), which reports at once on the
// calling thread) run on the main thread. After cancel() or a failure the
// uploader is finished: nothing starts, retries or reports any more.
class KivraMultipartUploader final : public std::enable_shared_from_this<KivraMultipartUploader>
{
    struct Private
    {
        explicit Private() = default;
    };

public:
    KivraMultipartUploader(Private, std::weak_ptr<KivraMultipartUploaderDelegate> delegate,
                           StorageTransfers& session);
    ~KivraMultipartUploader();

    // An uploader sending through the multipart manager's shared session.
    static std::shared_ptr<KivraMultipartUploader>
    initWithDelegate(std::weak_ptr<KivraMultipartUploaderDelegate> delegate);

    // Remembers the file and works out the segments from its size. An
    // unreadable size completes with fileNotFound.
    void initUploadWithFileAtURL(const QUrl& fileURL);
    // Starts the transfer with the upload record and the service's upload
    // details ("callback_url", "s3" with "multipart_id", "key", "put_url").
    void uploadWithUpload(const VeskUploadRef& upload, const QVariantMap& s3Data);

    void pause();
    void resume();
    void cancel();

    VeskUploadRef upload() const;
    QUrl fileURL() const;
    qint64 totalBytes() const;
    quint64 segmentSize() const;
    quint64 segmentsCount() const;
    quint64 completedSegments() const;
    bool isPaused() const;
    bool isCancelled() const;

private:
    enum class TaskState
    {
        Running,
        Suspended, // made or stopped while paused; goes out on resume
        Waiting    // failed, its retry is due later
    };
    struct Task
    {
        QUrl url;
        quint64 transfer = 0; // the transfer under way, 0 when none
        quint64 attempt = 0;  // answers of older attempts are ignored
        TaskState state = TaskState::Running;
    };

    void updateProgress();
    void uploadNextSegment();
    void uploadSegment(quint64 index);
    std::optional<QString> getURLForSegment(quint64 index) const;
    void startTransfer(quint64 index, Task& task); // under m_lock
    void segmentAnswered(quint64 index, quint64 attempt, const PlatformError* failure, const QByteArray& etag,
                         bool failed);
    void handleSegmentUploadFailure(quint64 index, const PlatformError& error);
    void segmentUploadCompleted(quint64 index);
    void deferSegment(quint64 index); // under m_lock
    void finalizeMultipartUpload();
    void cancelAllTasks(); // under m_lock
    void completeWithError(const MultipartUploaderError& error);
    void reportCompletion(const std::optional<MultipartUploaderError>& error);
    void trackSegmentError(quint64 index);

    const std::weak_ptr<KivraMultipartUploaderDelegate> m_delegate;
    StorageTransfers& m_session;

    mutable QMutex m_lock; // every field below except m_completedSegments (main thread)
    VeskUploadRef m_upload;
    QUrl m_fileURL;
    QString m_path;
    qint64 m_totalBytes = 0;
    quint64 m_segmentSize = 0;
    quint64 m_segmentsCount = 0;
    quint64 m_nextSegmentIndex = 0;
    quint64 m_completedSegments = 0;
    bool m_isPaused = false;
    bool m_cancelled = false;
    bool m_reported = false; // the delegate was told of the end
    bool m_finalizePending = false;
    bool m_started = false;
    QString m_completionURL;
    QVariantMap m_s3Params;
    QString m_multipartId;
    QVariantList m_multipartURLs;
    bool m_hasMultipartURLs = false;
    QString m_key;
    std::vector<std::optional<QString>> m_completedETags;
    std::vector<int> m_segmentRetryCount;
    std::map<quint64, Task> m_tasks;
    std::vector<quint64> m_deferredSegments;
    quint64 m_attempts = 0;
};
