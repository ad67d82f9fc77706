// Merging a newer copy, ownership and the addresses derived from a drop.
#include "drops/VSKDrop.h"

#include "drops/ConfinedPath.h"
#include "drops/VeskDictionaryReader.h"
#include "foundation/AccountStatus.h"
#include "foundation/URLs.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QFileInfo>

namespace {
// The service's address, as the API client takes it: the "baseurl" setting,
// else the production service.
QString serviceAddress()
{
    // The setting is read at each call, so a changed address takes effect without a restart.
    QString address = UserDefaults::standard().stringForKey(QStringLiteral("baseurl"));
    if (address.isEmpty())
        address = QStringLiteral("https://kivra.example");
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

QString hostSetting(const QString& key, const QString& fallback)
{
    const QString host = UserDefaults::standard().stringForKey(key);
    return host.isEmpty() ? fallback : host;
}

// The extra 1 drops the dot: "clip.mov" has 8 characters and a 3-letter extension, so 8 - 3 - 1 =
// 4 are kept, "clip".
QString baseName(const QString& name)
{
    const QString extension = URLs::pathExtension(name);
    return extension.isEmpty() ? name : name.left(name.size() - extension.size() - 1);
}

// Without a privacy record, or with no "sharing" entry in it, the result is an empty text, which
// matches none of the codes the callers compare with.
QString sharingCode(const std::optional<QVariantMap>& security)
{
    if (!security)
        return {};
    return VeskDictionaryReader::stringValue(
        VeskDictionaryReader::vsk_nonNullValueForKeyPath(*security, QStringLiteral("sharing")));
}
} // namespace

// Name and download link are merged under conditions; the other fields set here are overwritten
// even when the copy holds an empty value. The user ID is not taken over.
void VSKDrop::updateWithDrop(const VSKDrop& copy)
{
    const QString oldName = name();
    const QString copyName = copy.name();
    // A copy that carries no name (a partial answer) says nothing about it.
    if (!copyName.isEmpty() && baseName(oldName) != baseName(copyName)) {
        // Base names are compared without extensions, so "clip.mov" against "clip.mp4" renames
        // nothing here. The new name is set first because renameCachedFile() is given just the old
        // one and takes its target from the record itself.
        setName(copyName);
        if (!oldName.isEmpty())
            renameCachedFile(oldName);
    }
    // Runs whether or not the branch above did, so a playlist name in the copy sets the name even
    // when the base names agree.
    if (copyName.contains(QStringLiteral(".m3u8")))
        setName(replaceExtensionWithMP4(copyName));

    setPrivate(copy.isPrivate());
    setIsPasswordProtected(copy.isPasswordProtected());
    setIsFavorite(copy.isFavorite());
    setOnboarding(copy.onboarding());
    setEmail(copy.email());
    setIsRestricted(copy.isRestricted());
    setTrash(copy.trash());
    setNumberOfViews(copy.numberOfViews());
    setCreatedAt(copy.createdAt());
    setUpdatedAt(copy.updatedAt());
    setShareURL(copy.shareURL());
    setDirectURL(copy.directURL());

    const QUrl download = copy.downloadURL();
    // An empty or playlist address leaves the link already held in place, so a record with a
    // usable file link does not lose it to a newer copy.
    if (!download.isEmpty() && URLs::pathExtension(download.path()) != QStringLiteral("m3u8"))
        setDownloadURL(download);

    setFileURL(copy.fileURL());
    setBookmarkURL(copy.bookmarkURL());
    setThumbnailURL(copy.thumbnailURL());
    setShareApiURL(copy.shareApiURL());
    setPasswordURL(copy.passwordURL());
    setFavoritesURL(copy.favoritesURL());
    setSecurityURL(copy.securityURL());
    setNumberOfItems(copy.numberOfItems());
    setExpiresAt(copy.expiresAt());
    setExpiresAfterViews(copy.expiresAfterViews());
    setUploadProgress(copy.uploadProgress());
    setStatsURL(copy.statsURL());
    setCollections(copy.collections());
    setEtag(copy.etag());
    setSecurity(copy.security());
    setUuid(copy.uuid());
    setSlug(copy.slug());
    setIsFailedUpload(copy.isFailedUpload());
    setDisabledBy(copy.disabledBy());

    updateVideoDuration();
    // Posted last, so that observers find the merged fields. Locking the weak pointer gives a null
    // reference, where shared_from_this() would throw, if no shared pointer owns the record.
    NotificationCenter::defaultCenter().postOnMainThread(VeskDropUpdatedNotification,
                                                         QVariant::fromValue(weak_from_this().lock()));
}

// True means that the cached file's path is right afterwards: it was moved, or old and new path
// are the same. No cache path, a refused path, a missing old file and a failed move all give
// false.
bool VSKDrop::renameCachedFile(const QString& oldName) const
{
    const QString target = prepareCacheURL().toLocalFile();
    if (target.isEmpty())
        return false;
    const QString folder = QFileInfo(target).absolutePath();
    const QString oldComponent = safePathComponent(oldName);
    const QString source = folder + QLatin1Char('/') + oldComponent;
    // Both ends must lie inside the cache folder before anything is removed or moved. An empty
    // component is refused as well, since the source would then be the folder itself.
    if (oldComponent.isEmpty() || !ConfinedPath::isEntryInside(source, folder) ||
        !ConfinedPath::isEntryInside(target, folder)) {
        Log::error(QStringLiteral("[Cache] Refused to rename the cached file of %1").arg(folderId()));
        return false;
    }
    // This must come before the removal below: with equal paths, that would delete the very file
    // to be kept.
    if (source == target || !QFileInfo::exists(source))
        return source == target;
    // QFile::rename() does not overwrite, so a file already at the target has to go first.
    QFile::remove(target);
    if (!QFile::rename(source, target)) {
        Log::error(QStringLiteral("[Cache] Could not rename %1 to %2").arg(source, target));
        return false;
    }
    return true;
}

bool VSKDrop::isMyDrop() const
{
    if (onboarding())
        return true;
    const qint64 uid = VeskDictionaryReader::integerValue(QVariant(AccountStatus::shared().userId()));
    return userID() == quint64(uid);
}

// Only a collection with another owner's email can be read only; its sharing code or the
// onboarding flag then decides.
bool VSKDrop::isReadOnly(const VSKDrop& drop)
{
    if (!drop.isCollection() || drop.email() == AccountStatus::shared().email())
        return false;
    const QString sharing = sharingCode(drop.security());
    return sharing == QStringLiteral("og") || sharing == QStringLiteral("oe") || drop.onboarding();
}

// Besides the owner, only the code "oe" opens the collection; "og", which makes isReadOnly() true,
// is not enough here.
bool VSKDrop::canSeeThisCollection() const
{
    if (email() == AccountStatus::shared().email())
        return true;
    return sharingCode(security()) == QStringLiteral("oe");
}

QUrl VSKDrop::annotationURL() const
{
    const QString share = shareURL().toString(QUrl::FullyEncoded);
    if (share.isEmpty())
        return {};
    // The page address goes into the query as it is, the web application reads
    // everything after "redirect_to=".
    return QUrl(serviceAddress() + QStringLiteral("/mac?redirect_to=") + share +
                QStringLiteral("?mode=annotations"));
}

QUrl VSKDrop::saveToDiskURL() const
{
    QUrl url = directURL();
    // Returned before the host is touched, because setting a host would turn an empty address into
    // a non-empty one.
    if (url.isEmpty())
        return url;
    const QString shortHost = hostSetting(ShortLinkHostKey, QStringLiteral("kvr.example"));
    const QString legacyHost = hostSetting(LegacyShortLinkHostKey, QStringLiteral("d.kivra.example"));
    const QString host = url.host();
    // Only the host is exchanged, so path and query survive; a link already on the short or the
    // legacy host stays as it is.
    if (host != shortHost && host != legacyHost)
        url.setHost(shortHost);
    return url;
}
