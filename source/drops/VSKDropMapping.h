#pragma once

#include "drops/VSKDrop.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

struct Drop;

// The one conversion from the newer API's decoded Drop to the VSKDrop record
// the lists, caches and windows use. It reads nothing but its arguments and
// touches no shared state, so it runs on whatever thread handles the answer.
class VSKDropMapping
{
public:
    VSKDropMapping() = delete;

    // The generic file image shown for a drop whose thumbnail address cannot
    // be read, when the caller names none.
    static QUrl defaultPlaceholderImageURL();

    // A new record for the drop, or none when the record cannot be made (the
    // caller then leaves the item out). Unreadable thumbnail, content and
    // expiry values fall back as follows, without a report: a thumbnail
    // address with malformed escapes gives the placeholder image; an unreadable
    // content address leaves the direct and download links unset; an
    // unreadable expiry time leaves expiresAt unset. A negative "user_id"
    // gives userID 0; an "items_retention" outside the signed 32-bit range
    // sets no retention policy.
    static VSKDropRef vskDrop(const Drop& from,
                              const QUrl& placeholderImageURL = defaultPlaceholderImageURL());

    // The expiry time of a privacy record: the text without white space at
    // both ends, read by the first of these forms that reads it whole, in GMT:
    // "yyyy-MM-dd'T'HH:mm:ss.SSZZZZZ", "yyyy-MM-dd'T'HH:mm:ssZZZZZ",
    // "yyyy-MM-dd'T'HH:mmSSZZZZZ" (two digits of hundredths right after the
    // minutes) and "yyyy-MM-dd'T'HH:mm" (no zone: GMT). The zone is "Z" or a
    // "+"/"-" offset of hours with optional minutes ("+02:00", "+0200",
    // "+02"). Invalid when none reads it.
    static QDateTime expiryDate(const QString& text);
};
