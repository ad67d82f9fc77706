// The local cache of drop files: downloads stopped when the account goes, and
// the files of a drop deleted on the service.
#include "shell/KivraApplicationServices.h"

#include "drops/VSKDrop.h"
#include "dropsui/client/VeskSaveToDiskController.h"
#include "foundation/VeskPath.h"

void KivraApplicationServices::cancelCachingDrops()
{
    VeskSaveToDiskController::sharedController().cancelCachingDrops();
}

void KivraApplicationServices::clearDraggingCache()
{
    VeskSaveToDiskController::sharedController().clearDraggingCache();
}

void KivraApplicationServices::removeCachedDropFiles(const QString& folderId)
{
    // One folder name, never a path; the controller deletes only inside the
    // cache and takes only well-formed names for recordings.
    const QString folder = VSKDrop::safePathComponent(folderId);
    if (folder.isEmpty() || folder != folderId)
        return;
    VeskSaveToDiskController& files = VeskSaveToDiskController::sharedController();
    files.removeFileFromDisk(QUrl::fromLocalFile(VeskPath::draggingCacheDirectory() + u'/' + folder));
    const VSKDropRef drop = VSKDrop::create();
    drop->setUuid(folder);
    files.removeTempRecordingFor(drop);
}
