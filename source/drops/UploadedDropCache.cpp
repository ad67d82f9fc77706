#include "drops/UploadedDropCache.h"

#include "drops/ConfinedPath.h"
#include "drops/DropCacheServices.h"
#include "foundation/VeskPath.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void UploadedDropCache::keep(const VSKDropRef& drop, const QUrl& source)
{
    if (!drop || !source.isLocalFile())
        return;
    DropCacheServices::validationQueue().async([drop, source] { keepNow(drop, source); });
}

void UploadedDropCache::keepNow(const VSKDropRef& drop, const QUrl& source)
{
    const QUrl cacheURL = drop->prepareCacheURL();
    const QFileInfo original(source.toLocalFile());
    if (cacheURL.isEmpty() || !original.isFile())
        return;
    const QString base =
        drop->isFailedUpload() ? VeskPath::failedUploadsDirectory() : VeskPath::draggingCacheDirectory();
    const QString target = cacheURL.toLocalFile();
    const auto isCopy = [&original](const QFileInfo& entry) {
        return entry.isFile() && !entry.isSymLink() && entry.size() == original.size();
    };
    if (!ConfinedPath::isSame(original.filePath(), target) && !isCopy(QFileInfo(target))) {
        // The copy taken when the upload began, under the upload's own file
        // name: the drop's folder holds only this drop's files.
        QString adopted;
        const QFileInfoList entries =
            QFileInfo(target).dir().entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QFileInfo& entry : entries) {
            if (isCopy(entry) && ConfinedPath::isEntryInside(entry.filePath(), base)) {
                adopted = entry.filePath();
                break;
            }
        }
        QString error;
        const auto services = DropCacheServices::shared();
        if (!adopted.isEmpty()) {
            QFile::remove(target);
            QFile file(adopted);
            if (!file.rename(target))
                error = file.errorString();
        } else if (!services) {
            error = QStringLiteral("no copying service");
        } else {
            services->copyFile(original.filePath(), target, &error);
        }
        if (!error.isEmpty() || !QFileInfo(target).isFile()) {
            Log::error(QStringLiteral("[Cache] cache drop locally: %1 error: could not copy %2: %3")
                           .arg(drop->name(), original.filePath(), error));
            return;
        }
    }
    QString etag = drop->etag();
    etag.remove(u'"');
    if (const auto services = DropCacheServices::shared(); services && !etag.isEmpty())
        services->rememberChecksum(cacheURL, etag);
    Log::info(QStringLiteral("[Cache] cache drop locally: %1 error: (null)").arg(drop->name()));
    drop->setLocalURL(cacheURL);
    drop->setDownloading(false);
    NotificationCenter::defaultCenter().postOnMainThread(DropCacheServices::VeskCachingFinishedNotification,
                                                         QVariant::fromValue(drop));
}
