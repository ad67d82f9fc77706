// Type tests, preview data and the expiry texts of a drop.
#include "drops/VSKDrop.h"

#include "drops/URLEscaping.h"
#include "foundation/DateFormatting.h"
#include "foundation/URLs.h"

namespace {
QString viewsText(qint64 views)
{
    return views == 1 ? QStringLiteral("after %1 view").arg(views)
                      : QStringLiteral("after %1 views").arg(views);
}
} // namespace

bool VSKDrop::isAudio() const
{
    return URLs::isAudioExtension(URLs::pathExtension(name()));
}

// Other values of disabledBy() do not lock the drop.
bool VSKDrop::isLocked() const
{
    return disabledBy() == QStringLiteral("reply_limit");
}

// The lock is tested first, so it wins over the type. A bookmark qualifies by having an address,
// whatever its name.
bool VSKDrop::isQuickLookAble() const
{
    if (isLocked())
        return false;
    return isImage() || isVideo() || !bookmarkURL().isEmpty();
}

// A cached drop is shown from disk, at its local address or else at the prepared cache path.
// Otherwise the remote address is used, and an address that cannot be re-encoded gives an empty
// URL.
QUrl VSKDrop::previewItemURL() const
{
    if (isCached()) {
        const QUrl local = localURL();
        return local.isEmpty() ? prepareCacheURL() : local;
    }
    // Decoded first, so an address that is already encoded is not encoded twice.
    return URLEscaping::reencodedURL(fileURL().toString(QUrl::FullyEncoded)).value_or(QUrl());
}

// A view limit of 0 does not count as an expiration; a valid date is enough by itself.
bool VSKDrop::hasExpirationSet() const
{
    if (expiresAt().isValid())
        return true;
    const auto views = expiresAfterViews();
    return views && *views > 0;
}

// A date and a limit of 10 views read "in ... or after 10 views"; without either the text is
// empty.
QString VSKDrop::getExpirationDateString(const QDateTime& now) const
{
    const QDateTime date = expiresAt();
    const auto views = expiresAfterViews();
    QString text;
    if (date.isValid()) {
        text += QStringLiteral("in ") + DateFormatting::vsk_relativeFutureTimestamp(date, now);
        if (views)
            text += QStringLiteral(" or ");
    }
    if (views && *views > 0)
        text += viewsText(*views);
    return text;
}

QString VSKDrop::getExpirationShortInfo(const QDateTime& now) const
{
    if (!hasExpirationSet())
        return QStringLiteral("");
    const QDateTime date = expiresAt();
    const auto views = expiresAfterViews();
    // Tested before the single limits, which would otherwise hide this case.
    if (date.isValid() && views)
        return QStringLiteral("Custom");
    if (views && *views > 0)
        return viewsText(*views);
    // Unlike the long form, the date stands here without a leading "in ".
    if (date.isValid())
        return DateFormatting::vsk_relativeFutureTimestamp(date, now);
    return QStringLiteral("");
}
