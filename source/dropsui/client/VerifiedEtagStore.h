#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// Where a file's verified checksum is remembered: the extended attribute
// "user.com.halvex.OrvaneMacOSX.verifiedEtag" of the file itself, or, on a
// file system without extended attributes in the "user." namespace, a side file
// named by the hash of the file's canonical path in the caches folder
// ("verifiedEtags"). The value is opaque here; a stale side file does no harm,
// as the value records the state of the file it was written for.
class VerifiedEtagStore
{
public:
    VerifiedEtagStore() = delete;

    static inline const char* const AttributeName = "user.com.halvex.OrvaneMacOSX.verifiedEtag";

    // The stored value when it has between 1 and `largest` bytes.
    static std::optional<QByteArray> read(const QString& path, int largest);
    // Creates or replaces the value; false when it could not be stored.
    static bool write(const QString& path, const QByteArray& value);

    // The folder of side files.
    static QString sideFolder();
    // Deletes side files last written before the time.
    static void pruneSideFiles(const QDateTime& before);

    // Makes every call behave as on a file system without extended attributes.
    static void setExtendedAttributesUnsupportedForTesting(bool unsupported);
};
