/*
 * Builds passwords by picking each character with its own random index into a fixed alphabet.
 * generate asks uniform for every index, and a failure of the random source ends the whole call
 * without a password.
 */
#include "dropsui/security/SecurePasswordGenerator.h"

#include <QDebug>

#include <openssl/rand.h>

const QString& SecurePasswordGenerator::alphabet()
{
    static const QString characters = QStringLiteral("abcdefghijklmnopqrstuvwxyz"
                                                     "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                     "0123456789"
                                                     "!@#$%^&*()-_=+{}[]|;:,.<>?");
    return characters;
}

std::optional<quint32> SecurePasswordGenerator::uniform(quint32 bound)
{
    // Only 0 lies below a bound of 1, and a bound of 0 would divide by zero further down.
    if (bound < 2)
        return 0;
    // Numbers at or above the largest multiple of the bound would favour the
    // low remainders: draw again.
    const quint32 limit = quint32(-bound) % bound; // 2^32 mod bound
    for (;;) {
        quint32 draw = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&draw), sizeof draw) != 1) {
            qWarning() << "[security] the random source failed";
            return std::nullopt;
        }
        // For 88 characters the limit is 48: draws 0 to 47 are thrown away, and the 4294967248
        // values left are an exact multiple of 88.
        if (draw >= limit)
            return draw % bound;
    }
}

std::optional<QString> SecurePasswordGenerator::generate(int length)
{
    const QString& characters = alphabet();
    QString password;
    password.reserve(length);
    for (int i = 0; i < length; ++i) {
        const auto index = uniform(quint32(characters.size()));
        if (!index)
            return std::nullopt;
        password.append(characters.at(qsizetype(*index)));
    }
    return password;
}
