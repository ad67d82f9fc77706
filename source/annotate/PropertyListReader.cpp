/*
 * Refuses every read: both overloads return nothing, and a caller that passes error gets a fixed
 * message in it.
 */
#include "PropertyListReader.h"

std::optional<QVariant> PropertyListReader::read(const QByteArray& data, QString* error)
{
    return read(data, Limits{}, error);
}

std::optional<QVariant> PropertyListReader::read(const QByteArray& data, const Limits& limits, QString* error)
{
    Q_UNUSED(data);
    Q_UNUSED(limits);
    if (error)
        *error = QStringLiteral("not read yet");
    return std::nullopt;
}
