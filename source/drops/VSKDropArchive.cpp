// Keyed archiving of VSKDrop: the fields of the archive table under their keys.
// Not archived: slug, uuid, the share, direct and download links, userID, the
// lists and the privacy dictionary.
#include "drops/VSKDrop.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace {
// Turns a drop record into a keyed map or compact JSON, and rebuilds a record from either. Writing
// goes from toArchiveData through toArchive, which walks tables pairing archive keys with members;
// reading goes from fromArchiveData through fromArchive, which checks each value's kind before
// handing it to a setter. The two sides share only the key texts, so a field added to or renamed
// in one has to change in the other. Absent values are left out on writing and accepted on
// reading, while a value of the wrong kind makes the whole archive fail.
const QString kClassKey = QStringLiteral("$class");

// JSON may hand back an integer as a double, so 12.0 counts as whole while 12.5 does not. Doubles
// must stay below 2^53 in size, the range where each integer has an exact double; NaN and infinity
// fail these tests too. Texts such as "12" are refused by the default case.
bool isWholeNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    case QMetaType::Double: {
        const double d = value.toDouble();
        return std::floor(d) == d && std::abs(d) < 9007199254740992.0;
    }
    default:
        return false;
    }
}

// Converting to UTC first makes the text independent of the machine's time zone: 12:00:00.250 at
// +02:00 is written as 10:00:00.250 with a closing "Z".
QString dateText(const QDateTime& date)
{
    return date.toUTC().toString(Qt::ISODateWithMs);
}
} // namespace

// The tables hold member pointers rather than getters, so that one lock can cover all the reads
// below. The key texts are the stored format: fromArchive treats an unknown key as absent, so a
// renamed key would silently lose the value in existing archives.
QVariantMap VSKDrop::toArchive() const
{
    static const std::array<std::pair<const char*, bool VSKDrop::*>, 6> flags{{
        {"private", &VSKDrop::m_private},
        {"isPasswordProtected", &VSKDrop::m_isPasswordProtected},
        {"isFavorite", &VSKDrop::m_isFavorite},
        {"isRestricted", &VSKDrop::m_isRestricted},
        {"isFailedUpload", &VSKDrop::m_isFailedUpload},
        {"onboarding", &VSKDrop::m_onboarding},
    }};
    static const std::array<std::pair<const char*, QString VSKDrop::*>, 4> texts{{
        {"name", &VSKDrop::m_name},
        {"email", &VSKDrop::m_email},
        {"etag", &VSKDrop::m_etag},
        {"disabledBy", &VSKDrop::m_disabledBy},
    }};
    static const std::array<std::pair<const char*, QDateTime VSKDrop::*>, 3> dates{{
        {"createdAt", &VSKDrop::m_createdAt},
        {"updatedAt", &VSKDrop::m_updatedAt},
        {"expiresAt", &VSKDrop::m_expiresAt},
    }};
    static const std::array<std::pair<const char*, QUrl VSKDrop::*>, 8> links{{
        {"fileURL", &VSKDrop::m_fileURL},
        {"bookmarkURL", &VSKDrop::m_bookmarkURL},
        {"thumbnailURL", &VSKDrop::m_thumbnailURL},
        {"shareApiURL", &VSKDrop::m_shareApiURL},
        {"passwordURL", &VSKDrop::m_passwordURL},
        {"statsURL", &VSKDrop::m_statsURL},
        {"favoriteURL", &VSKDrop::m_favoritesURL},
        {"securityURL", &VSKDrop::m_securityURL},
    }};

    QVariantMap archive;
    archive.insert(kClassKey, ArchiveClassName);
    encodeObjectFields(archive);

    // Held until the return, so no other thread can change a field between two of these reads. The
    // base class has written its fields before this point, outside this lock.
    QMutexLocker locker(&m_lock);
    for (const auto& [key, member] : flags)
        archive.insert(QString::fromLatin1(key), this->*member);
    // Only a null text is left out; an empty but non-null one is written as "".
    for (const auto& [key, member] : texts) {
        if (!(this->*member).isNull())
            archive.insert(QString::fromLatin1(key), this->*member);
    }
    for (const auto& [key, member] : dates) {
        if ((this->*member).isValid())
            archive.insert(QString::fromLatin1(key), dateText(this->*member));
    }
    for (const auto& [key, member] : links) {
        if (!(this->*member).isEmpty())
            archive.insert(QString::fromLatin1(key), (this->*member).toString(QUrl::FullyEncoded));
    }
    // The cap at the largest qint64 keeps the cast below from turning a huge count negative, which
    // fromArchive would refuse.
    const quint64 views = std::min<quint64>(m_numberOfViews, quint64(std::numeric_limits<qint64>::max()));
    archive.insert(QStringLiteral("numberOfViews"), qint64(views));
    if (m_expiresAfterViews)
        archive.insert(QStringLiteral("expiresAfterViews"), *m_expiresAfterViews);
    return archive;
}

QByteArray VSKDrop::toArchiveData() const
{
    return QJsonDocument(QJsonObject::fromVariantMap(toArchive())).toJson(QJsonDocument::Compact);
}

// Fills a fresh record through its setters and returns it only when each check has passed; on a
// refusal the half-filled record is dropped with its last reference. An archive without "$class"
// gives an empty text here and is refused like one of another class.
VSKDropRef VSKDrop::fromArchive(const QVariantMap& archive)
{
    if (archive.value(kClassKey).toString() != ArchiveClassName)
        return nullptr;
    const VSKDropRef drop = create();
    if (!drop->decodeObjectFields(archive))
        return nullptr;

    // Each present key must hold its kind; an archive with a wrongly typed
    // value is refused as a whole.
    auto present = [&archive](const char* key) -> std::optional<QVariant> {
        const auto it = archive.constFind(QString::fromLatin1(key));
        if (it == archive.constEnd())
            return std::nullopt;
        return *it;
    };
    // The four readers below share one contract: true when the key is missing, leaving the field
    // at its default, or when the value was stored; false when the value is unusable. A JSON null
    // counts as present and fails the kind test. Flags must be real booleans, so 1 or "true" is
    // refused.
    auto flag = [&](const char* key, void (VSKDrop::*setter)(bool)) {
        const auto value = present(key);
        if (!value)
            return true;
        if (value->typeId() != QMetaType::Bool)
            return false;
        ((*drop).*setter)(value->toBool());
        return true;
    };
    auto text = [&](const char* key, void (VSKDrop::*setter)(const QString&)) {
        const auto value = present(key);
        if (!value)
            return true;
        if (value->typeId() != QMetaType::QString)
            return false;
        ((*drop).*setter)(value->toString());
        return true;
    };
    auto date = [&](const char* key, void (VSKDrop::*setter)(const QDateTime&)) {
        const auto value = present(key);
        if (!value)
            return true;
        if (value->typeId() != QMetaType::QString)
            return false;
        // A text that is no ISO date refuses the archive instead of leaving the date unset. One
        // without an offset is read as local time, and the result is stored in UTC either way.
        const QDateTime parsed = QDateTime::fromString(value->toString(), Qt::ISODateWithMs);
        if (!parsed.isValid())
            return false;
        ((*drop).*setter)(parsed.toUTC());
        return true;
    };
    auto link = [&](const char* key, void (VSKDrop::*setter)(const QUrl&)) {
        const auto value = present(key);
        if (!value)
            return true;
        if (value->typeId() != QMetaType::QString)
            return false;
        // Strict parsing refuses malformed links instead of repairing them. An empty text gives an
        // invalid QUrl and is refused too; toArchive never writes one, because it skips empty
        // links.
        const QUrl url(value->toString(), QUrl::StrictMode);
        if (!url.isValid())
            return false;
        ((*drop).*setter)(url);
        return true;
    };

    // The && chain stops at the first failure, so later setters do not run, but earlier ones
    // already have; the record must not be used unless the whole chain is true.
    const bool ok =
        flag("private", &VSKDrop::setPrivate) &&
        flag("isPasswordProtected", &VSKDrop::setIsPasswordProtected) &&
        flag("isFavorite", &VSKDrop::setIsFavorite) && flag("isRestricted", &VSKDrop::setIsRestricted) &&
        flag("isFailedUpload", &VSKDrop::setIsFailedUpload) && flag("onboarding", &VSKDrop::setOnboarding) &&
        text("name", &VSKDrop::setName) && text("email", &VSKDrop::setEmail) &&
        text("etag", &VSKDrop::setEtag) && text("disabledBy", &VSKDrop::setDisabledBy) &&
        date("createdAt", &VSKDrop::setCreatedAt) && date("updatedAt", &VSKDrop::setUpdatedAt) &&
        date("expiresAt", &VSKDrop::setExpiresAt) && link("fileURL", &VSKDrop::setFileURL) &&
        link("bookmarkURL", &VSKDrop::setBookmarkURL) && link("thumbnailURL", &VSKDrop::setThumbnailURL) &&
        link("shareApiURL", &VSKDrop::setShareApiURL) && link("passwordURL", &VSKDrop::setPasswordURL) &&
        link("statsURL", &VSKDrop::setStatsURL) && link("favoriteURL", &VSKDrop::setFavoritesURL) &&
        link("securityURL", &VSKDrop::setSecurityURL);
    if (!ok)
        return nullptr;

    if (const auto views = present("numberOfViews")) {
        // Accepts 12 and 12.0; refuses -1, 12.5 and "12".
        if (!isWholeNumber(*views) || views->toDouble() < 0)
            return nullptr;
        // Unsigned values are read unsigned, since one above the qint64 range would not survive
        // toLongLong.
        drop->setNumberOfViews(views->typeId() == QMetaType::ULongLong ? views->toULongLong()
                                                                       : quint64(views->toLongLong()));
    }
    if (const auto views = present("expiresAfterViews")) {
        // The field is a signed 64-bit number, so an unsigned 64-bit value is refused whatever its
        // size.
        if (!isWholeNumber(*views) || views->typeId() == QMetaType::ULongLong)
            return nullptr;
        drop->setExpiresAfterViews(views->toLongLong());
    }
    return drop;
}

// Empty data, broken JSON and a root that is not an object, such as an array, all give null before
// any record is made.
VSKDropRef VSKDrop::fromArchiveData(const QByteArray& data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return nullptr;
    return fromArchive(document.object().toVariantMap());
}
