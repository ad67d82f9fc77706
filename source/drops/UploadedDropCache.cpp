#include "drops/UploadedDropCache.h"

#include "drops/ConfinedPath.h"
#include "drops/DropCacheServices.h"
#include "foundation/VeskPath.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {
// The MD5 of a file's bytes; empty when it cannot be read.
QByteArray contentDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    return hash.addData(&file) ? hash.result() : QByteArray();
}
} // namespace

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
    QString etag = drop->etag();
    etag.remove(u'"');
    const auto services = DropCacheServices::shared();

    // A file is taken for the uploaded copy by its content, never by its size
    // alone: its checksum is the storage's for the upload (the etag) or, when
    // the etag cannot be checked against, its bytes hash as the source's.
    const auto matchesEtag = [&services, &etag](const QString& path) -> std::optional<bool> {
        if (!services || etag.isEmpty())
            return std::nullopt;
        const auto checksum = services->fileMD5(QUrl::fromLocalFile(path), etag);
        return checksum ? std::optional<bool>(*checksum == etag) : std::nullopt;
    };
    std::optional<QByteArray> sourceDigest;
    const auto isCopy = [&](const QFileInfo& entry) {
        if (!entry.isFile() || entry.isSymLink() || entry.size() != original.size())
            return false;
        if (const auto matches = matchesEtag(entry.filePath()))
            return *matches;
        if (!sourceDigest)
            sourceDigest = contentDigest(original.filePath());
        return !sourceDigest->isEmpty() && contentDigest(entry.filePath()) == *sourceDigest;
    };
    if (!ConfinedPath::isSame(original.filePath(), target) && !isCopy(QFileInfo(target))) {
        // The copy taken when the upload began, under the upload's own file
        // name: the drop's folder holds only this drop's files.
        QString adopted;
        const QFileInfoList entries =
            QFileInfo(target).dir().entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QFileInfo& entry : entries) {
            if (ConfinedPath::isEntryInside(entry.filePath(), base) && isCopy(entry)) {
                adopted = entry.filePath();
                break;
            }
        }
        QString error;
        if (!adopted.isEmpty()) {
            QFile::remove(target);
            QFile file(adopted);
            if (!file.rename(target))
                error = file.errorString();
        } else if (!services) {
            error = QStringLiteral("no copying service");
        } else {
            QFile::remove(target); // whatever else was there
            services->copyFile(original.filePath(), target, &error);
        }
        if (!error.isEmpty() || !QFileInfo(target).isFile()) {
            Log::error(QStringLiteral("[Cache] cache drop locally: %1 error: could not copy %2: %3")
                           .arg(drop->name(), original.filePath(), error));
            return;
        }
    }
    // A file the upload did not send (its source changed since) is left for
    // the cache check to judge, not recorded as holding the drop.
    if (matchesEtag(target).value_or(false))
        services->rememberChecksum(cacheURL, etag);
    Log::info(QStringLiteral("[Cache] cache drop locally: %1 error: (null)").arg(drop->name()));
    drop->setLocalURL(cacheURL);
    drop->setDownloading(false);
    NotificationCenter::defaultCenter().postOnMainThread(DropCacheServices::VeskCachingFinishedNotification,
                                                         QVariant::fromValue(drop));
}
