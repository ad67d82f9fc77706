#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// The checksum of a local file in the form of the ETag the service gives for
// it: the plain MD5 ("<32 hex digits>"), or the multipart form of object
// storage ("<MD5 of the parts' MD5 digests>-<part count>", parts cut as the
// multipart uploader cuts them). A checksum found equal to the ETag is
// remembered for the file's exact state (size and modification time to the
// nanosecond; see VerifiedEtagStore), so later checks of the unchanged file do
// not read it. Files are read in pieces of 1 MiB, never whole. No state; every
// operation may run on any thread.
class VeskFileMD5
{
public:
    VeskFileMD5() = delete;

    static constexpr qint64 ReadSize = 1048576;
    static constexpr int LargestRememberedValue = 512;

    // "<size>|<seconds>.<nanoseconds, 9 digits>|" of a regular file (links
    // followed), or nothing.
    static std::optional<QString> fileStampForURL(const QUrl& file);
    // The remembered value is exactly the file's stamp followed by the ETag.
    static bool hasVerifiedEtag(const QString& etag, const QUrl& file);
    // Remembers the ETag for the file's current state; failures are ignored.
    static void rememberVerifiedEtag(const QString& etag, const QUrl& file);
    static QString digestToHexString(const QByteArray& digest);
    // Hex MD5 of the whole regular file, or nothing when it cannot be read.
    static std::optional<QString> singleFileMD5(const QUrl& file);
    // The checksum in the ETag's form. Nothing when the file cannot be read,
    // and (logged) for an ETag of neither form or whose part count cannot be
    // that of the file: such a checksum can never match, so the file is not read.
    static std::optional<QString> computeFileMD5(const QUrl& file, const QString& etag);
    // The ETag itself when it is remembered for the file's state; otherwise the
    // computed checksum, remembered when it equals the ETag.
    static std::optional<QString> fileMD5(const QUrl& file, const QString& etag);

    // 32 lowercase hex digits, optionally followed by "-" and a part count.
    static bool isChecksumForm(const QString& etag);
};
