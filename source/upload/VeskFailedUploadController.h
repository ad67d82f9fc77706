#pragma once

#include "upload/VeskUpload.h"

#include <QList>
#include <QRecursiveMutex>
#include <QString>

#include <functional>
#include <optional>

// Keeps failed uploads from being lost: a copy of each failed upload's file
// under "Kivra Failed Uploads/<uuid>/<file name>" in the application-support
// folder, and a retry queue of the failed records that the upload controller
// empties whenever a new upload begins. Copies outlive the process; the queue
// does not. The queue is guarded by the controller's own recursive lock; file
// work runs on the caller's thread; notifications and the one-time alert are
// delivered on the main thread.
class VeskFailedUploadController
{
public:
    // Posted after a record is staged and after a deleted drop's entries are
    // removed; no object.
    static inline const QString FailedDropsUpdatedNotification =
        QStringLiteral("VeskFailedDropsUpdatedNotification");
    // Posted just before a record is retried as an update, with its drop.
    static inline const QString WillRetryFailedUploadNotification =
        QStringLiteral("VeskWillRetryFailedUpload");
    // Posted by the drops list when it shows no failed upload (any more).
    static inline const QString FailedUploadsDismissedNotification =
        QStringLiteral("VeskFailedUploadsDismissed");

    static VeskFailedUploadController& sharedController();

    // The failed-uploads folder, made when missing; the application-support
    // folder when it cannot be made (logged).
    static QString failedUploadsFolderPath();
    // A file of that name lies directly in the failed-uploads folder.
    static bool isFileInFailedUploadsFolder(const QString& fileName);
    static bool isDropInFailedUploadsFolder(const VSKDropRef& drop);
    // Something lies in the failed-uploads folder.
    static bool hasStagedUploads();
    // Before an update: a file lying directly in the failed-uploads folder is
    // moved to the temporary folder and the record points at it; a record
    // without file whose name lies there gets that staged copy removed.
    static VeskUploadRef conditionallyStageFailedUploadInTempFolder(const VeskUploadRef& upload);
    // Where a record's staged copy lies; empty when its uuid or file name
    // cannot name a place inside the folder.
    static QString stagedPathForUpload(const VeskUploadRef& upload);

    QList<VeskUploadRef> failedUploadQueue() const;
    void setFailedUploadQueue(const QList<VeskUploadRef>& queue);
    void cleanQueue();

    // Stages a failed record: its copy on disk and its place in the queue;
    // skipped for a drop in the trash and for a file the service refused
    // (UploadRefusal), which a retry cannot mend.
    void addFailedUpload(const VeskUploadRef& upload);
    // Writes the staged copy (giving the record a uuid when it has none) and
    // shows the one-time message that failed uploads are safe, unless the
    // record failed on a refusal of the service (UploadRefusal), which a retry
    // cannot change, or is an editor's save, whose window tells its failure.
    // Answers whether a copy is there afterwards.
    bool saveFailedUploadLocally(const VeskUploadRef& upload);
    // Removes the record's staged copy and its folder; the completion (called
    // before this returns) gets the first error, or none.
    void
    removeFromFailedUploadsIfNeccesary(const VeskUploadRef& upload,
                                       const std::function<void(std::optional<QString> error)>& completion);
    // Forgets everything staged for a deleted drop.
    void removeFailedUploadForDrop(const VSKDropRef& drop);

    // Hands every queued record back to the upload controller, in queue order:
    // as an update of its drop when the service made the drop, else as a new
    // drop.
    void processUploadRetryQueue();
    void retryUpload(const VeskUploadRef& upload);
    void retryUploadDropUpdate(const VeskUploadRef& upload);

private:
    VeskFailedUploadController() = default;
    void showFailedUploadsMessage();

    mutable QRecursiveMutex m_lock;
    QList<VeskUploadRef> m_queue;
};
