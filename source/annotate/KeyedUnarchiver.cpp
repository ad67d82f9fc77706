/*
 * Represents one archived object by its class name and fields, with typed lookups that answer in
 * optionals. Every unarchive and decode function returns nullopt whatever it is given, so callers
 * have to handle the absent value. A failure is recorded separately, through fail, with the reason
 * for it.
 */
#include "KeyedUnarchiver.h"

// Both arguments are taken by value and moved into place, so a caller can give up its map without
// a copy.
KeyedUnarchiver::KeyedUnarchiver(QString className, QVariantMap fields)
    : m_className(std::move(className)), m_fields(std::move(fields))
{
}

std::optional<KeyedUnarchiver> KeyedUnarchiver::unarchive(const QByteArray&, const QStringList&, QString*)
{
    // The QString pointer isn't written to, so a caller sees its string unchanged.
    return std::nullopt;
}

std::optional<QList<KeyedUnarchiver>> KeyedUnarchiver::unarchiveList(const QByteArray&, const QStringList&,
                                                                     QString*)
{
    return std::nullopt;
}

// Can be const because it changes the state behind m_state and not the object's own members.
void KeyedUnarchiver::fail(const QString& reason) const
{
    // The first reason wins: after fail("a") and fail("b") the reason is still "a". The flag is
    // therefore set only after this check.
    if (!m_state->failed)
        m_state->reason = reason;
    m_state->failed = true;
}

std::optional<bool> KeyedUnarchiver::decodeBool(const QString&) const
{
    // Returning nullopt here doesn't call fail, so an absent value alone leaves the failure state
    // as it was; the same goes for the other decode methods.
    return std::nullopt;
}
std::optional<float> KeyedUnarchiver::decodeFloat(const QString&) const
{
    return std::nullopt;
}
std::optional<double> KeyedUnarchiver::decodeDouble(const QString&) const
{
    return std::nullopt;
}
std::optional<qint64> KeyedUnarchiver::decodeInteger(const QString&) const
{
    return std::nullopt;
}
std::optional<double> KeyedUnarchiver::decodeNumber(const QString&) const
{
    return std::nullopt;
}
std::optional<QString> KeyedUnarchiver::decodeString(const QString&) const
{
    return std::nullopt;
}
std::optional<QByteArray> KeyedUnarchiver::decodeData(const QString&) const
{
    return std::nullopt;
}
std::optional<QImage> KeyedUnarchiver::decodeImage(const QString&) const
{
    return std::nullopt;
}
std::optional<QPointF> KeyedUnarchiver::decodePoint(const QString&) const
{
    return std::nullopt;
}
std::optional<QSizeF> KeyedUnarchiver::decodeSize(const QString&) const
{
    return std::nullopt;
}
std::optional<QRectF> KeyedUnarchiver::decodeRect(const QString&) const
{
    return std::nullopt;
}
std::optional<QList<QPointF>> KeyedUnarchiver::decodePoints(const QString&, qsizetype) const
{
    return std::nullopt;
}
std::optional<KeyedUnarchiver> KeyedUnarchiver::decodeObject(const QString&, const QStringList&) const
{
    return std::nullopt;
}
std::optional<QList<KeyedUnarchiver>> KeyedUnarchiver::decodeObjects(const QString&, const QStringList&) const
{
    return std::nullopt;
}
std::optional<QPointF> KeyedUnarchiver::pointFromValue(const QVariant&)
{
    return std::nullopt;
}
