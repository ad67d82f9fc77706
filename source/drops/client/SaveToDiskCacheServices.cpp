/*
 * Forwards the drop record's checksum and caching calls to VeskFileMD5 and the shared save-to-disk
 * controller, and installs itself as the provider when there is none.
 */
#include "SaveToDiskCacheServices.h"

#include "VeskFileMD5.h"
#include "VeskSaveToDiskController.h"

#include <QMutex>

std::optional<QString> SaveToDiskCacheServices::fileMD5(const QUrl& file, const QString& etag) const
{
    return VeskFileMD5::fileMD5(file, etag);
}

void SaveToDiskCacheServices::saveDropToCache(const VSKDropRef& drop) const
{
    VeskSaveToDiskController::sharedController().saveDropToCache(drop);
}

void SaveToDiskCacheServices::installIfMissing()
{
    // The lock makes the check and the install one step, so two threads calling here cannot both
    // install.
    static QMutex lock;
    QMutexLocker locker(&lock);
    if (!DropCacheServices::shared())
        DropCacheServices::install(std::make_shared<SaveToDiskCacheServices>());
}
