/*
 * Keeps a copy of each failed upload's file on disk and hands the failed records back to the
 * upload controller for another try. A failure enters through addFailedUpload, which writes the
 * copy, then queues the record, then posts a notification; processUploadRetryQueue later walks the
 * queue. The path from stagedPathForUpload ties staging, retrying and removing together, so a
 * record must keep its uuid and file name in between. The queue is used under m_lock, while what
 * is staged is looked up on disk rather than remembered.
 */
#include "upload/VeskFailedUploadController.h"

#include "foundation/FailedUploadsFolder.h"
#include "foundation/VeskPath.h"
#include "foundation/VeskPreferences.h"
#include "foundation/WindowServices.h"
#include "foundation/ui/windows/DialogPresenter.h"
#include "notifications/VeskNotification.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "service/VSKAPIv5.h"
#include "upload/UploadRefusal.h"
#include "upload/VeskUploadController.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMutexLocker>
#include <QPushButton>
#include <QSaveFile>

namespace {
// One file name taken from a record or a drop: never a path.
QString safeName(const QString& name)
{
    return VSKDrop::safePathComponent(name);
}

// Compares canonical paths, so links and ".." are resolved first. The added slash keeps siblings
// out: for the folder "/a/Failed", "/a/Failed2/x" does not pass, nor does the folder itself.
// Something that does not exist has an empty canonical path and gives false; without that test a
// missing folder would leave "/" as the prefix, which fits any absolute path.
bool isInsideFolder(const QString& path, const QString& folder)
{
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonicalPath = QFileInfo(path).canonicalFilePath();
    return !canonicalFolder.isEmpty() && !canonicalPath.isEmpty() &&
           canonicalPath.startsWith(canonicalFolder + QLatin1Char('/'));
}
} // namespace

VeskFailedUploadController& VeskFailedUploadController::sharedController()
{
    // The hooks are installed inside the static's initialiser, so they are registered once even
    // when two threads arrive together.
    static VeskFailedUploadController* controller = [] {
        auto* made = new VeskFailedUploadController; // lives until exit
        // A failed upload deleted from the drops list leaves the retry queue too.
        FailedUploadsFolder::installRemoveEntry([made](const QString& uuid, const QString& name) {
            // The hook brings only a uuid and a name, so a throwaway drop carries them. Being a
            // new object, it can match a queued record by uuid but not by drop identity.
            const VSKDropRef drop = VSKDrop::create();
            drop->setUuid(uuid);
            drop->setName(name);
            made->removeFailedUploadForDrop(drop);
        });
        // Once the drops list finds nothing failed and no staged copy is
        // left, the upload-failure alert's Retry has nothing to do.
        NotificationCenter::defaultCenter().addObserver(
            FailedUploadsDismissedNotification, [](const Notification&) {
                Dispatch::asyncMain([] {
                    if (!hasStagedUploads())
                        VeskNotification::dismissUploadErrorAlert();
                });
            });
        return made;
    }();
    return *controller;
}

QString VeskFailedUploadController::failedUploadsFolderPath()
{
    return FailedUploadsFolder::path();
}

bool VeskFailedUploadController::isFileInFailedUploadsFolder(const QString& fileName)
{
    // Looks at the top level of the folder only; a copy staged under its uuid is not found here.
    const QString name = safeName(fileName);
    if (name.isEmpty())
        return false;
    return QFileInfo::exists(QDir(failedUploadsFolderPath()).filePath(name));
}

bool VeskFailedUploadController::hasStagedUploads()
{
    // Hidden entries and bare uuid folders count too, so a uuid folder has to go together with its
    // file or the folder still looks occupied.
    return !QDir(failedUploadsFolderPath()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

bool VeskFailedUploadController::isDropInFailedUploadsFolder(const VSKDropRef& drop)
{
    return drop && isFileInFailedUploadsFolder(drop->name());
}

QString VeskFailedUploadController::stagedPathForUpload(const VeskUploadRef& upload)
{
    if (!upload)
        return {};
    const QString uuid = safeName(upload->uuid());
    const QString name = safeName(upload->filename());
    if (uuid.isEmpty() || name.isEmpty())
        return {};
    // The three-value arg fills all places in one pass, so a "%1" inside a file name is not taken
    // for a placeholder. Uuid "ab12" and name "shot.png" give a path ending in "ab12/shot.png".
    return QStringLiteral("%1/%2/%3").arg(failedUploadsFolderPath(), uuid, name);
}

VeskUploadRef
VeskFailedUploadController::conditionallyStageFailedUploadInTempFolder(const VeskUploadRef& upload)
{
    if (!upload)
        return upload;
    const QString folder = failedUploadsFolderPath();
    const QString filePath = upload->fileURL().isLocalFile() ? upload->fileURL().toLocalFile() : QString();
    const QFileInfo file(filePath);
    // Only a direct child of the folder qualifies: for "ab12/shot.png" the parent is "ab12", so a
    // copy staged under its uuid stays where it is.
    const bool lyingInFolder =
        !filePath.isEmpty() && file.exists() &&
        QFileInfo(file.absolutePath()).canonicalFilePath() == QFileInfo(folder).canonicalFilePath() &&
        file.fileName() == safeName(upload->filename());
    if (lyingInFolder) {
        const QString target = QDir(VeskPath::temporaryDirectory()).filePath(file.fileName());
        // QFile::rename does not overwrite, so an older file of that name has to go first. If the
        // move fails, the record keeps its present address.
        QFile::remove(target);
        QFile moving(filePath);
        if (moving.rename(target))
            upload->setFileURL(QUrl::fromLocalFile(target));
        else
            Log::error(
                QStringLiteral("Failed upload to temp folder move error: %1").arg(moving.errorString()));
    } else if (upload->fileURL().isEmpty() && isFileInFailedUploadsFolder(upload->filename())) {
        sharedController().removeFromFailedUploadsIfNeccesary(upload, [](std::optional<QString>) {});
    }
    return upload;
}

QList<VeskUploadRef> VeskFailedUploadController::failedUploadQueue() const
{
    QMutexLocker locker(&m_lock);
    return m_queue;
}

// Replaces the queue without merging. The list must hold no null records, since
// processUploadRetryQueue and removeFailedUploadForDrop dereference the entries.
void VeskFailedUploadController::setFailedUploadQueue(const QList<VeskUploadRef>& queue)
{
    QMutexLocker locker(&m_lock);
    m_queue = queue;
}

void VeskFailedUploadController::cleanQueue()
{
    QMutexLocker locker(&m_lock);
    m_queue.clear();
}

void VeskFailedUploadController::addFailedUpload(const VeskUploadRef& upload)
{
    if (!upload)
        return;
    if (upload->drop() && upload->drop()->trash()) {
        Log::info(QStringLiteral("[fu] Skipping failed upload staging for deleted drop: %1")
                      .arg(upload->filename()));
        return;
    }
    // Sending a refused file again cannot change the service's answer: no copy
    // is kept to retry, and no place in the queue. The file stays where it is.
    if (const std::optional<VSKError> error = upload->error(); error && UploadRefusal::of(*error)) {
        Log::info(QStringLiteral("[fu] Not staging refused upload for retry: %1").arg(upload->filename()));
        return;
    }
    // The result is not looked at: a record whose copy could not be written is still queued and
    // can be retried while the process lives. The lock is taken only afterwards, so a long copy
    // does not hold up other users of the queue.
    saveFailedUploadLocally(upload);
    {
        QMutexLocker locker(&m_lock);
        m_queue.append(upload);
    }
    NotificationCenter::defaultCenter().postOnMainThread(FailedDropsUpdatedNotification);
}

bool VeskFailedUploadController::saveFailedUploadLocally(const VeskUploadRef& upload)
{
    // The uuid becomes a folder name, and removeFailedUploadForDrop deletes that folder only if
    // safeName leaves the uuid unchanged. One that is empty or would be altered is therefore
    // replaced before the target path is built.
    if (safeName(upload->uuid()).isEmpty() || safeName(upload->uuid()) != upload->uuid())
        upload->setUuid(VSKAPIv5::generateUUID());
    if (safeName(upload->filename()).isEmpty()) {
        Log::error(QStringLiteral("[fu] no usable file name for the failed upload %1").arg(upload->uuid()));
        return false;
    }
    const QString target = stagedPathForUpload(upload);
    const QFileInfo targetInfo(target);
    if (!targetInfo.exists())
        QDir().mkdir(targetInfo.absolutePath());

    bool saved = false;
    const QByteArray data = upload->fileData();
    // After a retry from the staged copy this address is the target itself. The test for an
    // existing target then counts it as saved, where QFile::copy would refuse to overwrite.
    const QUrl fileURL = upload->fileURL();
    // Data in memory wins over the file. The test is for null, not empty: an empty but non-null
    // array is written as a file of 0 bytes and counts as saved.
    if (!data.isNull()) {
        QSaveFile file(target);
        // QSaveFile puts the file in place only on commit, so a failure part way leaves an earlier
        // copy intact.
        saved = file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
        if (!saved)
            Log::error(QStringLiteral("[fu] could not write the failed upload %1: %2")
                           .arg(target, file.errorString()));
    } else if (fileURL.isLocalFile() && !fileURL.toLocalFile().isEmpty()) {
        // Streams the copy; an existing copy is kept as it is.
        if (QFileInfo::exists(target))
            saved = true;
        else
            saved = QFile::copy(fileURL.toLocalFile(), target);
        if (!saved)
            Log::error(
                QStringLiteral("[fu] could not copy %1 to the failed uploads").arg(fileURL.toLocalFile()));
    } else {
        Log::error(QStringLiteral("fileURL or fileData is nil."));
    }

    // A refusal says so in the service's own words, and a retry cannot change
    // it: the word about retrying failed uploads waits for a real failure.
    // (addFailedUpload stages no refusal; a direct call may still bring one.)
    const std::optional<VSKError> error = upload->error();
    const bool refused = error && UploadRefusal::of(*error);
    // An editor's save is told by its window alone, and saved again from there.
    if (!refused && !upload->isFailureToldByWindow() &&
        VeskPreferences::shouldShowFailedUploadsFolderAlert()) {
        // Marked as shown before the message is put up, not after, so failures that follow closely
        // do not each ask for one.
        VeskPreferences::failedUploadsFolderAlertShown();
        Dispatch::onMainThread([this] { showFailedUploadsMessage(); });
    }
    return saved;
}

void VeskFailedUploadController::showFailedUploadsMessage()
{
    WindowServices::shared().showMainWindow();
    auto* box =
        new QMessageBox(QMessageBox::Information, QStringLiteral("Your failed uploads are safe"),
                        QStringLiteral("Click RETRY at the top of the Kivra window to upload them again, or "
                                       "drag and drop from the Failed Uploads folder to try again later."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("failedUploadsSafeMessage"));
    QPushButton* open = box->addButton(QStringLiteral("Open Folder"), QMessageBox::ActionRole);
    box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    QObject::connect(box, &QMessageBox::buttonClicked, box, [open](QAbstractButton* button) {
        if (button == open)
            QDesktopServices::openUrl(QUrl::fromLocalFile(failedUploadsFolderPath()));
    });
    // Once no failed upload is left (a retry succeeded, the user removed
    // them), the message has nothing left to say.
    NotificationCenter::defaultCenter().addObserver(
        FailedUploadsDismissedNotification,
        [box](const Notification&) {
            // The notification alone does not prove that nothing is left, so the folder decides.
            // Accepting closes the box, which then deletes itself.
            if (!hasStagedUploads())
                box->accept();
        },
        box, NotificationCenter::Delivery::Queued);
    DialogPresenter::present(box);
}

void VeskFailedUploadController::removeFromFailedUploadsIfNeccesary(
    const VeskUploadRef& upload, const std::function<void(std::optional<QString> error)>& completion)
{
    const QString path = stagedPathForUpload(upload);
    // Nothing to remove counts as success. The inside check must precede the recursive delete: a
    // uuid folder that is a link leading elsewhere resolves to a path outside, and nothing is
    // deleted.
    if (path.isEmpty() || !QFileInfo::exists(path) || !isInsideFolder(path, failedUploadsFolderPath())) {
        if (completion)
            completion(std::nullopt);
        return;
    }
    std::optional<QString> fileError;
    std::optional<QString> folderError;
    QFile file(path);
    if (!file.remove())
        fileError = file.errorString();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir(folder).removeRecursively())
        folderError = QStringLiteral("could not remove %1").arg(folder);
    // Both removals are tried whatever the first one gives; when both fail, the folder's error is
    // the one reported. The queue is not touched.
    if (completion)
        completion(folderError ? folderError : fileError);
}

void VeskFailedUploadController::removeFailedUploadForDrop(const VSKDropRef& drop)
{
    if (!drop)
        return;
    const QString uuid = drop->uuid();
    {
        QMutexLocker locker(&m_lock);
        m_queue.removeIf([&](const VeskUploadRef& upload) {
            // Either key is enough. Without the guard on an empty uuid, a drop that has none would
            // also remove each queued record that has none.
            return (!uuid.isEmpty() && upload->uuid() == uuid) || upload->drop() == drop;
        });
    }
    const QString folder = failedUploadsFolderPath();
    std::optional<QString> error;
    const QString safeUuid = safeName(uuid);
    // A uuid that safeName alters might name a folder belonging to another upload, so only an
    // unchanged one leads to a deletion.
    if (!safeUuid.isEmpty() && safeUuid == uuid) {
        const QString uuidFolder = QStringLiteral("%1/%2").arg(folder, safeUuid);
        if (QFileInfo(uuidFolder).isDir() && isInsideFolder(uuidFolder, folder) &&
            !QDir(uuidFolder).removeRecursively())
            error = QStringLiteral("could not remove %1").arg(uuidFolder);
    }
    const QString name = safeName(drop->name());
    // Also clears a file of the drop's name lying directly in the folder. A directory of that name
    // is passed over, neither deleted nor reported as an error.
    if (!name.isEmpty()) {
        const QString file = QDir(folder).filePath(name);
        const QFileInfo info(file);
        if (info.exists() && !info.isDir() && !QFile::remove(file))
            error = QStringLiteral("could not remove %1").arg(file);
    }
    if (error)
        Log::error(QStringLiteral("[fu] Failed to remove failed upload for deleted drop %1: %2")
                       .arg(drop->name(), *error));
    NotificationCenter::defaultCenter().postOnMainThread(FailedDropsUpdatedNotification);
}

void VeskFailedUploadController::processUploadRetryQueue()
{
    // Held over the whole loop. Because the lock is recursive, the upload controller can empty the
    // queue or add to it on this same thread while a retry starts; a plain mutex would deadlock.
    QMutexLocker locker(&m_lock);
    // The loop walks a copy, since starting an upload may empty m_queue under it.
    const QList<VeskUploadRef> queue = m_queue;
    for (const VeskUploadRef& upload : queue) {
        const VSKDropRef drop = upload->drop();
        // An update needs a drop that has a slug. A record marked as an update whose drop has an
        // empty slug is sent as a new drop instead, and the changed mark stays on the record.
        if (upload->isUpdate() && (!drop || drop->slug().isEmpty()))
            upload->setIsUpdate(false);
        if (upload->isUpdate() && drop) {
            NotificationCenter::defaultCenter().postOnMainThread(WillRetryFailedUploadNotification,
                                                                 QVariant::fromValue(drop));
            retryUploadDropUpdate(upload);
        } else {
            retryUpload(upload);
        }
    }
}

namespace {
// A record whose own file has gone (a temporary file, a moved original) is sent
// from its staged copy, so a retry never finds nothing to send.
void pointAtStagedCopyIfNeeded(const VeskUploadRef& upload)
{
    // Data in memory or an existing local file stays in charge. If the staged copy is missing too,
    // the record goes on unchanged.
    const QUrl file = upload->fileURL();
    if (!upload->fileData().isNull() || (file.isLocalFile() && QFileInfo::exists(file.toLocalFile())))
        return;
    const QString staged = VeskFailedUploadController::stagedPathForUpload(upload);
    if (!staged.isEmpty() && QFileInfo::exists(staged))
        upload->setFileURL(QUrl::fromLocalFile(staged));
}
} // namespace

void VeskFailedUploadController::retryUpload(const VeskUploadRef& upload)
{
    // Repointing has to come before the hand-over, since the upload may start on the record at
    // once.
    pointAtStagedCopyIfNeeded(upload);
    VeskUploadController::sharedController().createDropWithUpload(upload);
}

void VeskFailedUploadController::retryUploadDropUpdate(const VeskUploadRef& upload)
{
    // Expects a record whose drop has a slug; processUploadRetryQueue sees to that before it
    // calls.
    pointAtStagedCopyIfNeeded(upload);
    VeskUploadController::sharedController().updateDropWithUpload(upload);
}
