#pragma once

#include <QString>

#include <optional>

// Passwords drawn from the system's cryptographic random source: each
// character independently and uniformly from 88 (letters, digits and
// "!@#$%^&*()-_=+{}[]|;:,.<>?").
class SecurePasswordGenerator
{
public:
    static const QString& alphabet();
    // None when the random source fails.
    static std::optional<QString> generate(int length);
    // A uniform number below `bound` (> 0), by rejection sampling.
    static std::optional<quint32> uniform(quint32 bound);
};
