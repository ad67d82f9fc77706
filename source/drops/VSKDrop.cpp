/*
 * Holds the record of one drop: it is built from the service's dictionary, read and changed under
 * a lock, and asked for answers derived from its fields. initWithDictionary creates an empty drop
 * and fills it through the public setters, calling itself for the items and collections nested
 * inside. Some setters do more than store: setSecurity also derives the expiry fields, and
 * setUploading posts a notification when the value changes. The derived answers, such as folderId,
 * isVideo and hash, are worked out from the current fields at each call, so they follow later
 * changes.
 */
#include "drops/VSKDrop.h"

#include "drops/ExpiresAfterViews.h"
#include "drops/URLEscaping.h"
#include "drops/VeskDictionaryReader.h"
#include "foundation/DateFormatting.h"
#include "foundation/URLs.h"
#include "platform/NotificationCenter.h"

#include <QHash> // qHash(QUrl)

VSKDrop::VSKDrop(Private) {}

// Builds the drop inside a shared_ptr, which setUploading relies on: it obtains an owning
// reference to the drop through weak_from_this.
VSKDropRef VSKDrop::create()
{
    return std::make_shared<VSKDrop>(Private());
}

VSKDropRef VSKDrop::fromJSONObject(const QJsonObject& object)
{
    return initWithDictionary(object.toVariantMap());
}

namespace {
using Reader = VeskDictionaryReader;

// Gives a text that is never null, so a missing name or slug is stored as empty. The difference
// matters to isEqualToDrop, which refuses a null slug but not an empty one.
QString nonNilText(const QVariantMap& dictionary, const QString& key)
{
    // A value that is no text (a list, a dictionary) reads as the empty text.
    const QString text = Reader::stringValue(Reader::vsk_nonNilValueForKeyPath(dictionary, key));
    return text.isNull() ? QStringLiteral("") : text;
}

// Only a string is parsed; a number or a missing value gives an invalid QDateTime, which isValid
// later rejects for the creation date.
QDateTime dateValue(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString)
        return {};
    return DateFormatting::VSKDateFromISO8601String(value.toString());
}

// An empty or malformed text becomes an empty QUrl, so callers test isEmpty instead of an
// optional.
QUrl linkValue(const QString& text)
{
    return URLEscaping::url(text).value_or(QUrl());
}

// Anything that is not a list gives an empty result, and elements that do not read as dictionaries
// are left out. The result keeps the order but can be shorter than the input, so its indexes need
// not match the service's.
QList<QVariantMap> dictionaryList(const QVariant& value)
{
    QList<QVariantMap> dictionaries;
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return dictionaries;
    for (const QVariant& element : value.toList()) {
        if (const auto dictionary = Reader::dictionaryValue(element))
            dictionaries << *dictionary;
    }
    return dictionaries;
}
} // namespace

VSKDropRef VSKDrop::initWithDictionary(const QVariantMap& dictionary)
{
    const VSKDropRef drop = create();

    // The content link, whether the service sent it encoded, partly encoded or
    // plain.
    const QString content = nonNilText(dictionary, QStringLiteral("content_url"));
    // A broken escape or invalid UTF-8 leaves the direct link unset, and with it the download link
    // taken from it below. The rest of the record is still read.
    const auto decodedContent = URLEscaping::removingPercentEncoding(content);
    if (decodedContent && !decodedContent->isEmpty())
        drop->setDirectURL(linkValue(URLEscaping::addingPercentEncodingForURLQuery(*decodedContent)));

    drop->setCreatedAt(
        dateValue(Reader::vsk_nonNilValueForKeyPath(dictionary, QStringLiteral("created_at"))));
    drop->setUpdatedAt(
        dateValue(Reader::vsk_nonNilValueForKeyPath(dictionary, QStringLiteral("updated_at"))));

    drop->setName(nonNilText(dictionary, QStringLiteral("name")));
    drop->setSlug(nonNilText(dictionary, QStringLiteral("slug")));
    drop->setUuid(nonNilText(dictionary, QStringLiteral("uuid")));
    drop->setDisabledBy(nonNilText(dictionary, QStringLiteral("disabled_reason")));

    // Unlike the content link, these two are not decoded and encoded again: they go to the strict
    // parser as sent, and a text it refuses becomes an empty link.
    drop->setShareURL(linkValue(nonNilText(dictionary, QStringLiteral("share_url"))));
    drop->setThumbnailURL(linkValue(nonNilText(dictionary, QStringLiteral("thumbnail_url"))));

    drop->setNumberOfViews(Reader::unsignedIntegerValue(
        Reader::vsk_nonNullValueForKeyPath(dictionary, QStringLiteral("view_counter"))));
    drop->setIsFavorite(
        Reader::boolValue(Reader::vsk_nonNullValueForKeyPath(dictionary, QStringLiteral("favorite"))));
    drop->setOnboarding(
        Reader::boolValue(Reader::vsk_nonNullValueForKeyPath(dictionary, QStringLiteral("onboarding"))));
    drop->setEmail(nonNilText(dictionary, QStringLiteral("email")));
    drop->setUserID(
        Reader::unsignedIntegerValue(Reader::vsk_nonNullValueForKeyPath(dictionary, QStringLiteral("val"))));
    // The "checksum" entry is what UploadedDropCache compares with a file's checksum, after taking
    // out any quotes.
    drop->setEtag(
        Reader::stringValue(Reader::vsk_nonNullValueForKeyPath(dictionary, QStringLiteral("checksum"))));
    const QVariant security = Reader::vsk_nonNullValueForKeyPath(dictionary, QStringLiteral("security"));
    // Passes the whole dictionary on, from which the setter also works out the expiry date and the
    // view limit.
    drop->setSecurity(Reader::dictionaryValue(security));

    // A live-stream playlist cannot be downloaded as a file.
    const QUrl direct = drop->directURL();
    // The search covers the full encoded address, query included, and not just the path's
    // extension. For a match the download link is left unset while the direct link stays.
    if (!direct.toString(QUrl::FullyEncoded).contains(QStringLiteral(".m3u8")))
        drop->setDownloadURL(direct);

    drop->setRetentionPolicy(Reader::exactIntegerValue(Reader::vsk_nonNullValueForKeyPath(
        dictionary, QStringLiteral("organization.preferences.items_retention"))));
    drop->setIsRestricted(
        Reader::boolValue(Reader::vsk_nonNullValueForKeyPath(dictionary, QStringLiteral("has_security"))));

    // Each item is a full record and is read by this same method, so items may hold items of their
    // own. With no usable item addDropInCollection is not called, and hasDropsInCollection is not
    // raised.
    for (const QVariantMap& item :
         dictionaryList(Reader::vsk_nonNullValueForKeyPath(dictionary, QStringLiteral("items"))))
        drop->addDropInCollection(initWithDictionary(item));

    QList<VSKDropRef> collections;
    const auto elements =
        dictionaryList(Reader::vsk_nonNullValueForKeyPath(dictionary, QStringLiteral("collections")));
    // A collection entry is not read as a full record: its slug comes from "id", not from "slug".
    // Only its creation date goes through initWithDictionary, in a dictionary holding at most that
    // one key, so any lists inside the entry are not followed. The name and slug set afterwards
    // replace the empty texts that call stored.
    for (const QVariantMap& element : elements) {
        QVariantMap created;
        const QVariant createdAt = Reader::vsk_nonNullValueForKeyPath(element, QStringLiteral("created_at"));
        if (createdAt.isValid())
            created.insert(QStringLiteral("created_at"), createdAt);
        const VSKDropRef collection = initWithDictionary(created);
        collection->setName(
            Reader::stringValue(Reader::vsk_nonNullValueForKeyPath(element, QStringLiteral("name"))));
        collection->setSlug(
            Reader::stringValue(Reader::vsk_nonNullValueForKeyPath(element, QStringLiteral("id"))));
        collection->setIsCollection(true);
        collections << collection;
    }
    drop->setCollections(collections);

    // A live recording's playlist drop is named as the MP4 it becomes.
    const QString name = drop->name();
    // Done last, on the name as stored, and independent of the link test above: a drop can be
    // renamed here and still have a download link, if its address does not contain ".m3u8".
    if (name.contains(QStringLiteral(".m3u8")))
        drop->setName(replaceExtensionWithMP4(name));
    return drop;
}

// ---- Accessors: every get and set holds the record's lock.

#define VSK_VALUE_ACCESSORS(Type, getter, setter, member)                                                    \
    Type VSKDrop::getter() const                                                                             \
    {                                                                                                        \
        QMutexLocker locker(&m_lock);                                                                        \
        return member;                                                                                       \
    }                                                                                                        \
    void VSKDrop::setter(Type value)                                                                         \
    {                                                                                                        \
        QMutexLocker locker(&m_lock);                                                                        \
        member = value;                                                                                      \
    }

// Same as the macro above, except that the setter takes its argument by reference. The getter
// returns a copy made under the lock, so a caller holds a snapshot that later sets do not alter.
// For a list of drops the copy covers the list alone; the drops in it are shared.
#define VSK_OBJECT_ACCESSORS(Type, getter, setter, member)                                                   \
    Type VSKDrop::getter() const                                                                             \
    {                                                                                                        \
        QMutexLocker locker(&m_lock);                                                                        \
        return member;                                                                                       \
    }                                                                                                        \
    void VSKDrop::setter(const Type& value)                                                                  \
    {                                                                                                        \
        QMutexLocker locker(&m_lock);                                                                        \
        member = value;                                                                                      \
    }

// Each call locks for itself, so two calls in a row are not one step: another thread may change
// the drop between them. Code that needs several fields from the same moment takes the lock once
// and reads the members, as folderId and isValid do. These setters send no notification.
VSK_VALUE_ACCESSORS(bool, isPrivate, setPrivate, m_private)
VSK_VALUE_ACCESSORS(bool, trash, setTrash, m_trash)
VSK_VALUE_ACCESSORS(bool, isPasswordProtected, setIsPasswordProtected, m_isPasswordProtected)
VSK_VALUE_ACCESSORS(bool, isFavorite, setIsFavorite, m_isFavorite)
VSK_VALUE_ACCESSORS(bool, isRestricted, setIsRestricted, m_isRestricted)
VSK_VALUE_ACCESSORS(bool, isFromAnnotate, setIsFromAnnotate, m_isFromAnnotate)
VSK_VALUE_ACCESSORS(bool, streaming, setStreaming, m_streaming)
VSK_VALUE_ACCESSORS(bool, canceled, setCanceled, m_canceled)
VSK_VALUE_ACCESSORS(bool, isFailedUpload, setIsFailedUpload, m_isFailedUpload)
VSK_VALUE_ACCESSORS(bool, updating, setUpdating, m_updating)
VSK_VALUE_ACCESSORS(bool, isCollection, setIsCollection, m_isCollection)
VSK_VALUE_ACCESSORS(bool, onboarding, setOnboarding, m_onboarding)
VSK_VALUE_ACCESSORS(float, videoDuration, setVideoDuration, m_videoDuration)
VSK_VALUE_ACCESSORS(quint64, contentType, setContentType, m_contentType)
VSK_VALUE_ACCESSORS(quint64, numberOfViews, setNumberOfViews, m_numberOfViews)
VSK_VALUE_ACCESSORS(quint64, userID, setUserID, m_userID)
VSK_VALUE_ACCESSORS(quint64, numberOfItems, setNumberOfItems, m_numberOfItems)
VSK_VALUE_ACCESSORS(std::optional<qint64>, retentionPolicy, setRetentionPolicy, m_retentionPolicy)
VSK_VALUE_ACCESSORS(std::optional<qint64>, expiresAfterViews, setExpiresAfterViews, m_expiresAfterViews)
VSK_OBJECT_ACCESSORS(QString, slug, setSlug, m_slug)
VSK_OBJECT_ACCESSORS(QString, uuid, setUuid, m_uuid)
VSK_OBJECT_ACCESSORS(QString, name, setName, m_name)
VSK_OBJECT_ACCESSORS(QString, email, setEmail, m_email)
VSK_OBJECT_ACCESSORS(QString, etag, setEtag, m_etag)
VSK_OBJECT_ACCESSORS(QString, disabledBy, setDisabledBy, m_disabledBy)
VSK_OBJECT_ACCESSORS(QDateTime, createdAt, setCreatedAt, m_createdAt)
VSK_OBJECT_ACCESSORS(QDateTime, updatedAt, setUpdatedAt, m_updatedAt)
VSK_OBJECT_ACCESSORS(QDateTime, expiresAt, setExpiresAt, m_expiresAt)
VSK_OBJECT_ACCESSORS(QUrl, shareURL, setShareURL, m_shareURL)
VSK_OBJECT_ACCESSORS(QUrl, directURL, setDirectURL, m_directURL)
VSK_OBJECT_ACCESSORS(QUrl, downloadURL, setDownloadURL, m_downloadURL)
VSK_OBJECT_ACCESSORS(QUrl, fileURL, setFileURL, m_fileURL)
VSK_OBJECT_ACCESSORS(QUrl, bookmarkURL, setBookmarkURL, m_bookmarkURL)
VSK_OBJECT_ACCESSORS(QUrl, thumbnailURL, setThumbnailURL, m_thumbnailURL)
VSK_OBJECT_ACCESSORS(QUrl, shareApiURL, setShareApiURL, m_shareApiURL)
VSK_OBJECT_ACCESSORS(QUrl, passwordURL, setPasswordURL, m_passwordURL)
VSK_OBJECT_ACCESSORS(QUrl, statsURL, setStatsURL, m_statsURL)
VSK_OBJECT_ACCESSORS(QUrl, originalFileURL, setOriginalFileURL, m_originalFileURL)
VSK_OBJECT_ACCESSORS(QUrl, favoritesURL, setFavoritesURL, m_favoritesURL)
VSK_OBJECT_ACCESSORS(QUrl, securityURL, setSecurityURL, m_securityURL)
VSK_OBJECT_ACCESSORS(QList<VSKDropRef>, collections, setCollections, m_collections)

QList<VSKDropRef> VSKDrop::dropsInCollection() const
{
    QMutexLocker locker(&m_lock);
    return m_dropsInCollection;
}

// The flag goes up even for an empty list, so hasDropsInCollection tells a collection known to be
// empty from one whose items were not given.
void VSKDrop::setDropsInCollection(const QList<VSKDropRef>& value)
{
    QMutexLocker locker(&m_lock);
    m_dropsInCollection = value;
    m_hasDropsInCollection = true;
}

bool VSKDrop::hasDropsInCollection() const
{
    QMutexLocker locker(&m_lock);
    return m_hasDropsInCollection;
}

#undef VSK_VALUE_ACCESSORS
#undef VSK_OBJECT_ACCESSORS

bool VSKDrop::uploading() const
{
    QMutexLocker locker(&m_lock);
    return m_uploading;
}

// Posts only on a real change; setting the same value again returns early. The inner block
// releases the lock before the notification goes out, so a handler that reads this drop does not
// meet a lock still held here.
void VSKDrop::setUploading(bool value)
{
    {
        QMutexLocker locker(&m_lock);
        if (m_uploading == value)
            return;
        m_uploading = value;
    }
    // Locking the weak pointer gives the notification an owning reference to the drop. It would be
    // null for a drop that no shared_ptr owns.
    NotificationCenter::defaultCenter().postOnMainThread(VeskDropUpdatedNotification,
                                                         QVariant::fromValue(weak_from_this().lock()));
}

std::optional<double> VSKDrop::uploadProgress() const
{
    QMutexLocker locker(&m_lock);
    return m_uploadProgress;
}

// Reaching full progress also ends the upload state. The comparison is made in float, so a double
// just short of the end, such as 0.99999999, rounds to 1 and counts as finished, while 0.999 does
// not. An absent value only clears the progress. The block must close before setUploading, which
// takes the same lock. Reporting 1 twice posts one notification, since the second call finds the
// state already false.
void VSKDrop::setUploadProgress(std::optional<double> value)
{
    {
        QMutexLocker locker(&m_lock);
        m_uploadProgress = value;
    }
    if (value && float(*value) == 1.0f)
        setUploading(false);
}

// Appends without looking for duplicates: adding the same collection twice lists it twice.
void VSKDrop::addCollection(const VSKDropRef& collection)
{
    QMutexLocker locker(&m_lock);
    m_collections.append(collection);
}

void VSKDrop::addDropInCollection(const VSKDropRef& drop)
{
    QMutexLocker locker(&m_lock);
    m_dropsInCollection.append(drop);
    m_hasDropsInCollection = true;
}

std::optional<QVariantMap> VSKDrop::security() const
{
    QMutexLocker locker(&m_lock);
    return m_security;
}

namespace {
// The view limit an "expires_after_views" entry names, when it names one.
std::optional<qint64> viewLimit(const QVariant& value)
{
    // The entry may already be a decoded ExpiresAfterViews, whose intVal is taken directly, or a
    // plain value, which must read as an exact integer.
    if (value.metaType() == QMetaType::fromType<ExpiresAfterViews>())
        return value.value<ExpiresAfterViews>().intVal;
    return Reader::exactIntegerValue(value);
}
} // namespace

// Stores the dictionary as given, absent included, and derives two fields from it. The reading is
// done before the lock is taken, and the three members then change together. The expiry date is
// replaced each time, becoming invalid when there is none, whereas a missing or negative view
// limit leaves m_expiresAfterViews as it was. A limit of 0 is accepted.
void VSKDrop::setSecurity(const std::optional<QVariantMap>& value)
{
    const QVariantMap entries = value.value_or(QVariantMap());
    const QDateTime expiresAt =
        dateValue(Reader::vsk_nonNullValueForKeyPath(entries, QStringLiteral("expires_at")));
    const auto views =
        viewLimit(Reader::vsk_nonNullValueForKeyPath(entries, QStringLiteral("expires_after_views")));

    QMutexLocker locker(&m_lock);
    m_security = value;
    m_expiresAt = expiresAt;
    if (views && *views >= 0)
        m_expiresAfterViews = views;
}

// ---- Derived answers

QString VSKDrop::safePathComponent(const QString& text)
{
    // A zero character would end the path early in system calls that take C strings, so such a
    // text is refused whole.
    if (text.contains(QChar(u'\0')))
        return QStringLiteral("");
    // Keeps what follows the last slash: "a/b" gives "b", "a/" gives nothing, and a text without a
    // slash is kept whole, because lastIndexOf returns -1 and the cut starts at 0. "." and ".."
    // are refused next, as they would name the folder itself or its parent.
    const QString last = text.mid(text.lastIndexOf(u'/') + 1);
    if (last.isEmpty() || last == QStringLiteral(".") || last == QStringLiteral(".."))
        return QStringLiteral("");
    return last;
}

QString VSKDrop::replaceExtensionWithMP4(const QString& path)
{
    return URLs::replaceExtensionWithMP4(path);
}

// Names the drop's folder by its uuid, or by its slug when the uuid is empty or leaves no usable
// component, as "x/.." does. Both are copied under one lock so that they belong to the same
// moment. The result is empty when neither will do, and callers must expect that.
QString VSKDrop::folderId() const
{
    QString uuid;
    QString slug;
    {
        QMutexLocker locker(&m_lock);
        uuid = m_uuid;
        slug = m_slug;
    }
    if (!uuid.isEmpty()) {
        const QString folder = safePathComponent(uuid);
        if (!folder.isEmpty())
            return folder;
    }
    return safePathComponent(slug);
}

// The least a usable record needs: a slug, a readable creation date and a share link. Name and
// content link are not required.
bool VSKDrop::isValid() const
{
    QMutexLocker locker(&m_lock);
    return !m_slug.isEmpty() && m_createdAt.isValid() && !m_shareURL.toString(QUrl::FullyEncoded).isEmpty();
}

// The kind is judged by the name's extension, here and in the three tests below, not by
// contentType; renaming the drop can change the answer.
bool VSKDrop::isImage() const
{
    return URLs::isImageExtension(URLs::pathExtension(name()));
}

bool VSKDrop::isVideo() const
{
    return URLs::isVideoExtension(URLs::pathExtension(name()));
}

bool VSKDrop::isGif() const
{
    return URLs::pathExtension(name()) == QStringLiteral("gif");
}

bool VSKDrop::isHLSStream() const
{
    return URLs::pathExtension(name()) == QStringLiteral("m3u8");
}

// Reads the members directly because the lock is already held and the getters would take it again.
// Only a null text prints as "(null)"; an empty one stays empty. The three-argument arg fills the
// places in one pass, so a name containing "%2" is printed as it is.
QString VSKDrop::description() const
{
    auto text = [](const QString& value) { return value.isNull() ? QStringLiteral("(null)") : value; };
    QMutexLocker locker(&m_lock);
    const QString date =
        m_createdAt.isValid()
            ? m_createdAt.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000")
            : QStringLiteral("(null)");
    return QStringLiteral("%1 - (%2, %3)").arg(text(m_name), text(m_slug), date);
}

// Two different objects are equal only when both have the same non-empty href and the same
// non-null slug. A drop without an href therefore equals nothing but itself. slug() locks one drop
// at a time, so the comparison of slugs does not hold both locks together.
bool VSKDrop::isEqualToDrop(const VSKDrop* other) const
{
    if (other == this)
        return true;
    if (!other)
        return false;
    const QUrl href = this->href();
    const QUrl otherHref = other->href();
    if (href.isEmpty() || otherHref.isEmpty() || href != otherHref)
        return false;
    const QString slug = this->slug();
    return !slug.isNull() && slug == other->slug();
}

// Built from the slug and href that isEqualToDrop compares, so equal drops hash alike; a change to
// one method must keep that true of the other. The value moves with those fields, so a drop should
// not change them while it is a key in a hashed container.
size_t VSKDrop::hash() const
{
    const qint64 leading = Reader::integerValue(QVariant(slug()));
    return size_t(leading) ^ qHash(href());
}
