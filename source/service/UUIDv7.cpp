/*
 * Builds an identifier from 16 bytes, time first and random after, then writes them as text.
 * Identifiers sort by millisecond; within one millisecond their order is random.
 */
#include "service/UUIDv7.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>

QString UUIDv7::generateUUIDv7(bool withHyphens)
{
    return generateUUIDv7(withHyphens, std::uint64_t(QDateTime::currentMSecsSinceEpoch()));
}

QString UUIDv7::generateUUIDv7(bool withHyphens, std::uint64_t unixMilliseconds)
{
    unsigned char bytes[16];
    // Highest byte first, so text order follows time: 1700000000000 is 0x018BCFE56800 and gives
    // "018bcfe5-6800-7...".
    for (int i = 0; i < 6; ++i)
        bytes[i] = static_cast<unsigned char>(unixMilliseconds >> (8 * (5 - i)));
    for (int i = 6; i < 16; ++i)
        bytes[i] = static_cast<unsigned char>(QRandomGenerator::system()->generate64() & 0xFF);
    // Only the top bits are replaced: a random 0xAB becomes 0x7B here, and 0xFF in byte 8 becomes
    // 0xBF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x70);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);

    QString text;
    text.reserve(36);
    // Padding to two digits keeps the text at 32 characters, which the grouping pattern needs.
    for (unsigned char byte : bytes)
        text += QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0'));
    if (!withHyphens)
        return text;
    static const QRegularExpression groups(QStringLiteral("(.{8})(.{4})(.{4})(.{4})(.{12})"));
    return text.replace(groups, QStringLiteral("\\1-\\2-\\3-\\4-\\5"));
}
