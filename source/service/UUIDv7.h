#pragma once

#include <QString>

#include <cstdint>

// Time-ordered identifiers (UUID version 7): 48 bits of Unix time in
// milliseconds, the version and variant bits, and random bits from the system's
// secure source; lower-case hexadecimal.
class UUIDv7
{
public:
    // The grouped form (8-4-4-4-12, joined by "-") or the plain 32 digits.
    static QString generateUUIDv7(bool withHyphens = true);
    // The same for a given time, for tests.
    static QString generateUUIDv7(bool withHyphens, std::uint64_t unixMilliseconds);
};
