/*
 * Turns a decoded Drop into a VSKDrop record and reads the service's expiry times. vskDrop()
 * creates the record from its two time stamps and fills the rest through setters, where a later
 * setter may replace what an earlier one derived. Absent optional values become defaults, so a
 * null result comes only from a record that could not be created. expiryDate() tries its patterns
 * in turn and hands a match to gmtDate(), which checks the calendar values and uses zoneOffset()
 * to move the time to GMT.
 */
#include "drops/VSKDropMapping.h"

#include "drops/Drop.h"
#include "drops/URLEscaping.h"
#include "foundation/URLs.h"

#include <QRegularExpression>
#include <QVariantMap>

#include <limits>

QUrl VSKDropMapping::defaultPlaceholderImageURL()
{
    return QUrl(QStringLiteral("https://assets.kivra.example/images/generic-file.png"));
}

namespace {
// Decoding before encoding keeps escapes from doubling: "%20" becomes a blank and then "%20"
// again, not "%2520". Malformed escapes give the placeholder, but a text that decodes and still
// forms no address gives an empty URL.
QUrl thumbnailURL(const QString& text, const QUrl& placeholder)
{
    const auto decoded = URLEscaping::removingPercentEncoding(text);
    if (!decoded)
        return placeholder;
    return URLEscaping::url(URLEscaping::addingPercentEncodingForURLQuery(*decoded)).value_or(QUrl());
}

// Absent values are stored as empty strings, so these keys are present in the result;
// "specific_users" is the exception and appears only when the service sent it.
QVariantMap privacyDictionary(const Security& security)
{
    QVariantMap dictionary;
    dictionary.insert(QStringLiteral("password"), security.password.value_or(QStringLiteral("")));
    dictionary.insert(QStringLiteral("sharing"), security.sharing.value_or(QStringLiteral("")));
    dictionary.insert(QStringLiteral("expires"), security.expires.value_or(QStringLiteral("")));
    dictionary.insert(QStringLiteral("expires_after_views"),
                      security.expires_after_views ? QVariant::fromValue(*security.expires_after_views)
                                                   : QVariant(QStringLiteral("")));
    dictionary.insert(QStringLiteral("expires_at"), security.expires_at.value_or(QStringLiteral("")));
    if (security.specific_users)
        dictionary.insert(QStringLiteral("specific_users"), *security.specific_users);
    return dictionary;
}
} // namespace

VSKDropRef VSKDropMapping::vskDrop(const Drop& from, const QUrl& placeholderImageURL)
{
    // Only the time stamps pass through the dictionary; a record that cannot be made from them
    // ends the conversion before any setter runs.
    const VSKDropRef drop = VSKDrop::initWithDictionary({
        {QStringLiteral("created_at"), from.created_at},
        {QStringLiteral("updated_at"), from.updated_at},
    });
    if (!drop)
        return nullptr;

    drop->setName(from.name.value_or(QStringLiteral("no name.")));
    drop->setThumbnailURL(thumbnailURL(from.thumbnail_url, placeholderImageURL));
    drop->setSlug(from.slug);
    drop->setNumberOfViews(from.view_counter);
    drop->setBookmarkURL(from.remote_url);

    // Both links come from the content address; a live-stream playlist has no
    // download link.
    const QUrl content = from.contentURL().value_or(QUrl());
    drop->setDownloadURL(content);
    // The link is read back from the record, so the test sees what the setter kept. Only the
    // download link is cleared for a playlist; the direct link below still gets the content
    // address.
    const QUrl download = drop->downloadURL();
    if (!download.isEmpty() && URLs::pathExtension(download.path()) == QStringLiteral("m3u8"))
        drop->setDownloadURL(QUrl());
    drop->setDirectURL(content);
    drop->setShareURL(from.share_url);
    drop->setCollections({});

    drop->setIsFavorite(from.favorite);
    drop->setEtag(from.checksum.value_or(QString()));
    drop->setIsRestricted(from.has_security.value_or(false));
    // The sign is tested before the cast, which would turn -1 into 18446744073709551615.
    drop->setUserID(from.user_id < 0 ? 0 : quint64(from.user_id));
    drop->setUuid(from.uuid.value_or(QString()));
    drop->setDisabledBy(from.disabled_reason.value_or(QString()));

    // Each level is optional, and the tests run from the outside in so that nothing empty is
    // dereferenced.
    if (from.organization && from.organization->preferences &&
        from.organization->preferences->items_retention) {
        const qint64 retention = *from.organization->preferences->items_retention;
        // A value such as 2147483648 is left out rather than cut to 32 bits.
        if (retention >= std::numeric_limits<qint32>::min() &&
            retention <= std::numeric_limits<qint32>::max())
            drop->setRetentionPolicy(retention);
    }

    if (from.security) {
        const Security& security = *from.security;
        // Comes before the two expiry setters below, so that their values are the ones that stay.
        drop->setSecurity(privacyDictionary(security));
        const auto& views = security.expires_after_views;
        // Without an integer reading the record gets no view limit, though the dictionary above
        // still carries the value as it was sent.
        drop->setExpiresAfterViews(views && views->intVal ? views->intVal : std::nullopt);
        // The privacy dictionary's own reading of "expires_at" is replaced by
        // the service's forms, and nothing is kept when they do not read it.
        drop->setExpiresAt(security.expires_at ? expiryDate(*security.expires_at) : QDateTime());
    }

    // Collections are drops themselves, filled with a creation time, a name and the id as slug.
    // One whose record cannot be made is skipped and the others are still added to the list
    // emptied above.
    for (const Collection& collection : from.collections) {
        const VSKDropRef entry =
            VSKDrop::initWithDictionary({{QStringLiteral("created_at"), collection.created_at}});
        if (!entry)
            continue;
        entry->setName(collection.name.value_or(QString()));
        if (collection.id)
            entry->setSlug(*collection.id);
        drop->addCollection(entry);
    }
    return drop;
}

namespace {
// Seconds east of GMT for "Z", "+hh", "+hhmm" or "+hh:mm"; nothing otherwise.
std::optional<int> zoneOffset(const QString& zone)
{
    if (zone == QStringLiteral("Z"))
        return 0;
    // The colon and the minutes are both optional: "+0530" gives 5 * 3600 + 30 * 60 = 19800, and
    // "-02" gives -7200.
    static const QRegularExpression pattern(QStringLiteral(R"(^([+-])(\d{2})(?::?(\d{2}))?$)"));
    const auto match = pattern.match(zone);
    if (!match.hasMatch())
        return std::nullopt;
    const int hours = match.captured(2).toInt();
    const int minutes = match.captured(3).isEmpty() ? 0 : match.captured(3).toInt();
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    const int seconds = hours * 3600 + minutes * 60;
    return match.captured(1) == QStringLiteral("-") ? -seconds : seconds;
}

// Digits that match a pattern may still be no date: 30 February, hour 24 or second 60 give an
// invalid result, as does an unreadable zone.
QDateTime gmtDate(const QRegularExpressionMatch& match, int second, int millisecond, const QString& zone)
{
    const QDate date(match.captured(QStringLiteral("y")).toInt(), match.captured(QStringLiteral("M")).toInt(),
                     match.captured(QStringLiteral("d")).toInt());
    const QTime time(match.captured(QStringLiteral("h")).toInt(), match.captured(QStringLiteral("m")).toInt(),
                     second, millisecond);
    if (!date.isValid() || !time.isValid())
        return {};
    const auto offset = zoneOffset(zone);
    if (!offset)
        return {};
    // The offset is subtracted because local time runs ahead of GMT by it: 12:00 at "+02:00" is
    // 12:00 less 7200 seconds, 10:00 GMT.
    return QDateTime(date, time, Qt::UTC).addSecs(-*offset);
}
} // namespace

// The patterns are anchored at both ends and built once, at the first call. A match whose values
// make no valid date falls through to the next form instead of ending the search.
QDateTime VSKDropMapping::expiryDate(const QString& text)
{
    static const QString day =
        QStringLiteral(R"(^(?<y>\d{4})-(?<M>\d{2})-(?<d>\d{2})T(?<h>\d{2}):(?<m>\d{2}))");
    static const QString zone = QStringLiteral(R"((?<z>Z|[+-]\d{2}(?::?\d{2})?)$)");
    static const QRegularExpression fractional(day + QStringLiteral(R"(:(?<s>\d{2})\.(?<f>\d+))") + zone);
    static const QRegularExpression seconds(day + QStringLiteral(R"(:(?<s>\d{2}))") + zone);
    static const QRegularExpression hundredths(day + QStringLiteral(R"((?<f>\d{2}))") + zone);
    static const QRegularExpression minutes(day + QStringLiteral("$"));

    const QString trimmed = text.trimmed();
    QRegularExpressionMatch match = fractional.match(trimmed);
    if (match.hasMatch()) {
        // Milliseconds from the first three fraction digits.
        const QString fraction = (match.captured(QStringLiteral("f")) + QStringLiteral("00")).left(3);
        // The fraction is padded, then cut without rounding: ".5" gives 500 milliseconds and
        // ".1239" gives 123.
        const QDateTime date = gmtDate(match, match.captured(QStringLiteral("s")).toInt(), fraction.toInt(),
                                       match.captured(QStringLiteral("z")));
        if (date.isValid())
            return date;
    }
    match = seconds.match(trimmed);
    if (match.hasMatch()) {
        const QDateTime date = gmtDate(match, match.captured(QStringLiteral("s")).toInt(), 0,
                                       match.captured(QStringLiteral("z")));
        if (date.isValid())
            return date;
    }
    match = hundredths.match(trimmed);
    if (match.hasMatch()) {
        // The two digits are hundredths, not seconds: "T10:3045Z" is 10:30:00.450, from 45 * 10
        // milliseconds.
        const QDateTime date = gmtDate(match, 0, match.captured(QStringLiteral("f")).toInt() * 10,
                                       match.captured(QStringLiteral("z")));
        if (date.isValid())
            return date;
    }
    match = minutes.match(trimmed);
    if (match.hasMatch())
        return gmtDate(match, 0, 0, QStringLiteral("Z"));
    return {};
}
