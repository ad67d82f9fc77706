/*
 * Forwards each cache request to the client class that does the work, and installs one shared
 * instance of itself when no services are set yet.
 */
#include "dropsui/client/SaveToDiskCacheServices.h"

#include "dropsui/client/StreamedFileCopy.h"
#include "dropsui/client/VeskFileMD5.h"
#include "dropsui/client/VeskSaveToDiskController.h"

#include <QMutex>

std::optional<QString> SaveToDiskCacheServices::fileMD5(const QUrl& file, const QString& etag) const
{
    return VeskFileMD5::fileMD5(file, etag);
}

void SaveToDiskCacheServices::saveDropToCache(const VSKDropRef& drop) const
{
    VeskSaveToDiskController::sharedController().saveDropToCache(drop);
}

bool SaveToDiskCacheServices::copyFile(const QString& from, const QString& to, QString* error) const
{
    return StreamedFileCopy::copy(from, to, error);
}

void SaveToDiskCacheServices::rememberChecksum(const QUrl& file, const QString& etag) const
{
    VeskFileMD5::rememberVerifiedEtag(etag, file);
}

void SaveToDiskCacheServices::installIfMissing()
{
    // The check and the install share one lock, so two threads calling this at once cannot both
    // find nothing and install twice.
    static QMutex lock;
    QMutexLocker locker(&lock);
    if (!DropCacheServices::shared())
        DropCacheServices::install(std::make_shared<SaveToDiskCacheServices>());
}
