#pragma once

#include "drops/VSKObject.h"
#include "drops/VeskDropExpiration.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>

class VSKDrop;
using VSKDropRef = std::shared_ptr<VSKDrop>;

// The record of one drop (an uploaded item with its links) that the drops
// lists, the upload pipeline, the caches and the windows hold and change. A
// collection shown in a list is a VSKDrop too, with isCollection set. Records
// are shared (VSKDropRef) and compared by identity; they are made only by the
// factories below.
//
// Absent values: a null QString, an invalid QDateTime, an empty QUrl, an empty
// optional. Flags and counters start at false and 0.
//
// Every accessor is indivisible: records are read and changed on the main
// thread and on the cache-validation queue.
class VSKDrop : public VSKObject, public std::enable_shared_from_this<VSKDrop>
{
    struct Private
    {
        explicit Private() = default;
    };

public:
    // Posted on the main thread with the record (VSKDropRef) as object when its
    // upload state changes.
    static inline const QString VeskDropUpdatedNotification = QStringLiteral("VeskDropUpdatedNotification");
    // Archive tag: an archive of another class is refused.
    static inline const QString ArchiveClassName = QStringLiteral("VSKDrop");

    explicit VSKDrop(Private);

    // An empty record: both lists empty, nothing else set.
    static VSKDropRef create();
    // A record from the service's item dictionary. Missing or null keys never
    // fail: texts become empty, numbers 0, flags false, links and dates absent.
    static VSKDropRef initWithDictionary(const QVariantMap& dictionary);
    static VSKDropRef fromJSONObject(const QJsonObject& object);

    // Keyed archive: the archived fields (and the record's "href") under their
    // archive keys, with "$class" = "VSKDrop". JSON-compatible values: flags as
    // booleans, counts as integers, dates as ISO-8601 texts with milliseconds in
    // UTC, links as fully encoded texts; absent values are left out.
    QVariantMap toArchive() const;
    QByteArray toArchiveData() const;
    // Nothing when the archive is of another class or a key holds a value of the
    // wrong kind; keys that are not archived are ignored.
    static VSKDropRef fromArchive(const QVariantMap& archive);
    static VSKDropRef fromArchiveData(const QByteArray& data);

    // ---- Flags
    bool isPrivate() const; // archive "private"
    void setPrivate(bool value);
    bool trash() const;
    void setTrash(bool value);
    bool isPasswordProtected() const;
    void setIsPasswordProtected(bool value);
    bool isFavorite() const;
    void setIsFavorite(bool value);
    bool isRestricted() const;
    void setIsRestricted(bool value);
    bool isFromAnnotate() const;
    void setIsFromAnnotate(bool value);
    bool uploading() const;
    // Does nothing when the value does not change; otherwise stores it and posts
    // VeskDropUpdatedNotification on the main thread.
    void setUploading(bool value);
    bool streaming() const;
    void setStreaming(bool value);
    bool canceled() const;
    void setCanceled(bool value);
    bool isFailedUpload() const;
    void setIsFailedUpload(bool value);
    bool updating() const;
    void setUpdating(bool value);
    bool isCollection() const;
    void setIsCollection(bool value);
    bool onboarding() const;
    void setOnboarding(bool value);

    // ---- Numbers
    // The cached video's duration in whole seconds.
    float videoDuration() const;
    void setVideoDuration(float value);
    // 1 image, 2 file, 3 video; set by the upload pipeline.
    quint64 contentType() const;
    void setContentType(quint64 value);
    quint64 numberOfViews() const;
    void setNumberOfViews(quint64 value);
    quint64 userID() const;
    void setUserID(quint64 value);
    // For a collection record: how many drops it holds.
    quint64 numberOfItems() const;
    void setNumberOfItems(quint64 value);
    // The organisation's item-retention setting.
    std::optional<qint64> retentionPolicy() const;
    void setRetentionPolicy(std::optional<qint64> value);
    std::optional<qint64> expiresAfterViews() const;
    void setExpiresAfterViews(std::optional<qint64> value);
    // 0 to 1.
    std::optional<double> uploadProgress() const;
    // Stores the progress; exactly 1.0 (as a 32-bit float) then ends the upload
    // state through setUploading(false).
    void setUploadProgress(std::optional<double> value);

    // ---- Texts
    QString slug() const;
    void setSlug(const QString& value);
    QString uuid() const;
    void setUuid(const QString& value);
    QString name() const;
    void setName(const QString& value);
    QString email() const;
    void setEmail(const QString& value);
    // The service's checksum of the stored file.
    QString etag() const;
    void setEtag(const QString& value);
    QString disabledBy() const;
    void setDisabledBy(const QString& value);

    // ---- Dates
    QDateTime createdAt() const;
    void setCreatedAt(const QDateTime& value);
    QDateTime updatedAt() const;
    void setUpdatedAt(const QDateTime& value);
    QDateTime expiresAt() const;
    void setExpiresAt(const QDateTime& value);

    // ---- Links
    QUrl shareURL() const;
    void setShareURL(const QUrl& value);
    QUrl directURL() const;
    void setDirectURL(const QUrl& value);
    // None for live-stream playlists.
    QUrl downloadURL() const;
    void setDownloadURL(const QUrl& value);
    QUrl fileURL() const;
    void setFileURL(const QUrl& value);
    QUrl bookmarkURL() const;
    void setBookmarkURL(const QUrl& value);
    QUrl thumbnailURL() const;
    void setThumbnailURL(const QUrl& value);
    QUrl shareApiURL() const;
    void setShareApiURL(const QUrl& value);
    QUrl passwordURL() const;
    void setPasswordURL(const QUrl& value);
    QUrl statsURL() const;
    void setStatsURL(const QUrl& value);
    // The local file the drop was made from, or its cache file.
    QUrl originalFileURL() const;
    void setOriginalFileURL(const QUrl& value);
    QUrl favoritesURL() const; // archive "favoriteURL"
    void setFavoritesURL(const QUrl& value);
    QUrl securityURL() const;
    void setSecurityURL(const QUrl& value);

    // ---- Lists (the record holds its entries; the entries are shared records)
    // The collections the drop belongs to.
    QList<VSKDropRef> collections() const;
    void setCollections(const QList<VSKDropRef>& value);
    void addCollection(const VSKDropRef& collection);
    // For a collection record: its drops.
    QList<VSKDropRef> dropsInCollection() const;
    void setDropsInCollection(const QList<VSKDropRef>& value);
    void addDropInCollection(const VSKDropRef& drop);
    // A drops list was given (an empty one counts); false for a collection
    // record made without one.
    bool hasDropsInCollection() const;

    // ---- Privacy
    // Keys read: "sharing" (codes "pw", "oe", "og"), "password", "expires_at"
    // (ISO-8601 text), "expires_after_views", "specific_users".
    std::optional<QVariantMap> security() const;
    // Stores the dictionary; expiresAt always follows its "expires_at" (cleared
    // when that is missing, null or unreadable); expiresAfterViews follows its
    // "expires_after_views" only when that is a whole number of 0 or more (a
    // number, a decimal text or an ExpiresAfterViews holding one), and otherwise
    // keeps its value.
    void setSecurity(const std::optional<QVariantMap>& value);

    // ---- Derived answers
    // The name of the drop's cache folder and its identity in the lists: the
    // uuid when it is set and not empty, else the slug; reduced to its last path
    // component, and empty when that is empty, ".", ".." or holds a NUL, so that
    // it never names a place outside the cache.
    QString folderId() const;
    // A slug, a creation date and a share link.
    bool isValid() const;
    // By the extension of the name.
    bool isImage() const;
    bool isVideo() const;
    bool isGif() const;       // exactly "gif"
    bool isHLSStream() const; // exactly "m3u8"
    bool isAudio() const;
    // Disabled by the service for the reply limit ("reply_limit").
    bool isLocked() const;
    // Not locked, and an image, a video or a bookmark.
    bool isQuickLookAble() const;
    // "<name> - (<slug>, <creation date>)", "(null)" for an absent value.
    QString description() const;
    // The same record, or both hrefs present and equal and the slugs equal.
    bool isEqualToDrop(const VSKDrop* other) const;
    // The integer the slug begins with, exclusive-or the hash of href.
    size_t hash() const;

    // The last path component of a text that comes from the service, or the
    // empty string when that is empty, ".", ".." or the text holds a NUL.
    static QString safePathComponent(const QString& text);
    // The path text with its extension replaced by "mp4" (URLs::replaceExtensionWithMP4).
    static QString replaceExtensionWithMP4(const QString& path);

    // ---- Merging, ownership and addresses (VSKDropDerived.cpp)
    // Settings that move the service's short-link hosts (host names only).
    static inline const QString ShortLinkHostKey = QStringLiteral("shortLinkHost");
    static inline const QString LegacyShortLinkHostKey = QStringLiteral("legacyShortLinkHost");
    // Merges a newer copy of the same drop into this record (the copy may be
    // this record), renames the cached file when the name changed before its
    // extension, then posts VeskDropUpdatedNotification on the main thread. A
    // copy without a name keeps the record's name.
    void updateWithDrop(const VSKDrop& copy);
    // Renames the cached file in the drop's folder from the old name to the
    // current one, replacing a file of the new name; false (logged) on failure.
    bool renameCachedFile(const QString& oldName) const;
    // The signed-in account's drop (by user id), or onboarding content.
    bool isMyDrop() const;
    // A collection of someone else shared with the user's organisation or
    // everyone ("og", "oe"), or an onboarding one.
    static bool isReadOnly(const VSKDrop& drop);
    bool isReadOnly() const { return isReadOnly(*this); }
    // The user's own collection, or one shared with everyone ("oe").
    bool canSeeThisCollection() const;
    // "<service>/mac?redirect_to=<share link>?mode=annotations"; empty without
    // a share link.
    QUrl annotationURL() const;
    // The direct link on the service's short-link host.
    QUrl saveToDiskURL() const;

    // ---- Preview and expiry (VSKDropExpiry.cpp)
    QString previewItemTitle() const { return name(); }
    // The cache file when cached, else the file link.
    QUrl previewItemURL() const;
    // An expiry date, or a view limit above 0.
    bool hasExpirationSet() const;
    // "in <time>", " or ", "after <n> view(s)" as set.
    QString getExpirationDateString(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
    // The list rows' form: "", "Custom", "<time>" or "after <n> view(s)".
    QString getExpirationShortInfo(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
    // The standard choices of the expiry menus, in menu order.
    static QList<VeskDropExpirationRef> expirationOptions() { return VeskDropExpiration::standardOptions(); }

    // ---- Local cache of the drop's file (VSKDropCache.cpp). Every path lies
    // inside the cache folders; names and ids from the service never leave them.
    // The cache file once known to be there. Setting it refreshes the video
    // duration.
    QUrl localURL() const;
    void setLocalURL(const QUrl& value);
    bool isDownloading() const;
    void setDownloading(bool value);
    bool shouldShowNotificationWhenCacheFinish() const;
    void setShouldShowNotificationWhenCacheFinish(bool value);
    // The cache file: "<folderId>/<file name>" in the failed-uploads folder for
    // a failed upload, else in the dragging cache; makes the drop's folder when
    // missing. Empty without folderId, for a name that is no file name, or when
    // the folder would lie outside its base folder.
    QUrl prepareCacheURL() const;
    // A file exists at localURL, or (without one) at the cache file.
    bool isCached() const;
    // Tidies the folder, then: the cache file exists and its checksum equals
    // the etag without double quotes.
    bool isValidCache() const;
    // Moves a file of the earlier layout (the name directly in the dragging
    // cache) into the drop's folder, or adopts a file of the folder whose
    // checksum equals the etag under the cache file's name.
    void cleanFolderFile() const;
    // From any thread: validates the cache on the validation queue and asks for
    // a download when it is not valid.
    void downloadToCache();
    // Deletes the file (only inside the cache folders); true when it is gone.
    bool removeFromCache(const QUrl& file);
    // The cached video's duration in whole seconds, when it can be read.
    void updateVideoDuration();
    // Waits until the validations queued so far have run; false on time-out.
    static bool waitForCacheValidations(int timeoutMs);

private:
    bool m_private = false;
    bool m_trash = false;
    bool m_isPasswordProtected = false;
    bool m_isFavorite = false;
    bool m_isRestricted = false;
    bool m_isFromAnnotate = false;
    bool m_uploading = false;
    bool m_streaming = false;
    bool m_canceled = false;
    bool m_isFailedUpload = false;
    bool m_updating = false;
    bool m_isCollection = false;
    bool m_onboarding = false;
    float m_videoDuration = 0;
    QString m_slug;
    QString m_uuid;
    std::optional<qint64> m_retentionPolicy;
    QString m_name;
    quint64 m_contentType = 0;
    quint64 m_numberOfViews = 0;
    quint64 m_userID = 0;
    QDateTime m_createdAt;
    QDateTime m_updatedAt;
    QDateTime m_expiresAt;
    std::optional<qint64> m_expiresAfterViews;
    QUrl m_shareURL;
    QUrl m_directURL;
    QUrl m_downloadURL;
    QUrl m_fileURL;
    QUrl m_bookmarkURL;
    QUrl m_thumbnailURL;
    QUrl m_shareApiURL;
    QUrl m_passwordURL;
    QUrl m_statsURL;
    QUrl m_originalFileURL;
    std::optional<double> m_uploadProgress;
    QList<VSKDropRef> m_collections;
    QList<VSKDropRef> m_dropsInCollection;
    bool m_hasDropsInCollection = false;
    QString m_email;
    QUrl m_favoritesURL;
    QUrl m_securityURL;
    std::optional<QVariantMap> m_security;
    QString m_etag;
    quint64 m_numberOfItems = 0;
    QString m_disabledBy;
    QUrl m_localURL;
    bool m_downloading = false;
    bool m_shouldShowNotificationWhenCacheFinish = false;
};

Q_DECLARE_METATYPE(VSKDropRef)
