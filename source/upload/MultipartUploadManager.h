#pragma once

#include "drops/VSKDrop.h"
#include "upload/KivraMultipartUploaderDelegate.h"
#include "upload/VeskUpload.h"

#include <QMap>
#include <QMutex>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class KivraMultipartUploader;
class StorageTransfers;

// The single entry of multipart uploads: one KivraMultipartUploader per running
// upload, kept under the upload's UUID until it ends; its progress and outcome
// go to the caller's callbacks. Pause, resume and cancel work on one upload or
// on all. Also owns the storage session that all part transfers share.
//
// Callbacks run on the thread of the uploader's report: the main thread, except
// a cancellation, which is reported on the thread that cancels, before the
// cancelling call returns. Every member may be called from any thread.
class MultipartUploadManager final : public KivraMultipartUploaderDelegate
{
    struct Private
    {
        explicit Private() = default;
    };

public:
    // Segments an uploader sends at once, and what a resume fills up to.
    static constexpr int MAX_CONCURRENT_UPLOADS = 10;

    // (bytes written, total bytes) as the upload record holds them.
    using Progress = std::function<void(qint64 bytesWritten, qint64 totalBytes)>;
    // Once per upload: (the record's drop, none) on success, (the record's drop,
    // the error) on failure or cancellation; a cancellation is a VSKError
    // wrapping "Kivra.MultipartUploadError.cancelled", code 5.
    using Completion = std::function<void(VSKDropRef drop, std::optional<VSKError> error)>;

    struct MultipartUploadInfo
    {
        std::shared_ptr<KivraMultipartUploader> uploader;
        Progress progress;
        Completion completion;
    };

    explicit MultipartUploadManager(Private);
    ~MultipartUploadManager() override;

    static MultipartUploadManager& shared();

    // The storage session of the part transfers (made on first use; several
    // network lanes so that MAX_CONCURRENT_UPLOADS parts really go at once).
    StorageTransfers& multipartSession();

    // Starts uploading the file in presigned parts and returns at once. s3Data
    // is the service's answer for the drop ("callback_url" and "s3").
    void uploadFile(const QUrl& fileURL, const VeskUploadRef& upload, const QVariantMap& s3Data,
                    Progress progress, Completion completion);
    void uploadFileWithFileURL(const QUrl& fileURL, const VeskUploadRef& upload, const QVariantMap& s3Data,
                               Progress progress, Completion completion)
    {
        uploadFile(fileURL, upload, s3Data, std::move(progress), std::move(completion));
    }

    void pauseAllUploads();
    void resumeAllUploads();
    bool isPaused() const;
    // Whether an upload of that UUID was found and cancelled.
    bool cancelUpload(const QString& uuid);
    bool cancelUploadFor(const QString& uuid) { return cancelUpload(uuid); }
    void cancelAllUploads();

    // The UUIDs of the running uploads.
    QStringList uploadUUIDs() const;

    void multipartUploaderDidUpdateProgress(KivraMultipartUploader* uploader) override;
    void multipartUploaderDidCompleteWithError(KivraMultipartUploader* uploader,
                                               const std::optional<MultipartUploaderError>& error) override;

private:
    std::weak_ptr<MultipartUploadManager> m_self;
    mutable QMutex m_stateLock;
    QMap<QString, MultipartUploadInfo> m_multipartUploaders;
    bool m_isPaused = false;
    QMutex m_sessionLock;
    std::unique_ptr<StorageTransfers> m_multipartSession;
};
