#pragma once

#include "foundation/JSONDecoding.h"

#include <QJsonValue>
#include <QMetaType>
#include <QString>

#include <optional>

// Expiry after a number of views, as the service sends it under
// "expires_after_views": a JSON number or a text. A text that is no decimal
// integer is kept as a present record without a number.
struct ExpiresAfterViews
{
    std::optional<qint64> intVal;

    // A whole number within 64 bits, or a text of an optional sign and decimal
    // digits within 64 bits, gives intVal; any other text gives a record without
    // it. Any other JSON value fails as a type mismatch "Wrong type for
    // ExpiresAfterViews" at the path.
    static std::optional<ExpiresAfterViews> decode(const QJsonValue& value, JSONDecoding& state,
                                                   const QString& path);
    // The number, or "" when there is none (so that decoding again gives the
    // same record).
    QJsonValue encode() const;

    // An optional "+" or "-" followed by one or more ASCII digits and nothing
    // else, within the signed 64-bit range.
    static std::optional<qint64> decimalInteger(const QString& text);
};

Q_DECLARE_METATYPE(ExpiresAfterViews)
