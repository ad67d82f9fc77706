#pragma once

#include <QtGlobal>

// How a file is cut into parts for a multipart upload, and how many presigned
// part addresses a new drop asks for. The uploader, the cache's checksum check
// and the drop requests all use these rules, and so does the service when it
// hands out part addresses, so every side cuts a file the same way.
//
// Parts are 5 MiB until a file would need more than 1000 of them; then the part
// size is the file size divided by 1000, rounded up, so no file has more than
// 1000 parts. The arithmetic is done in double precision, as the service does it.
class MultipartPartSizing
{
public:
    MultipartPartSizing() = delete;

    static constexpr qint64 StandardPartSize = 5 * 1024 * 1024;
    static constexpr qint64 MostStandardParts = 1000;
    // Once a file has two parts or more, at least this many addresses are asked for.
    static constexpr qint64 LeastRequestedAddresses = 10;

    // Bytes per part of a file of `size` bytes (5242880 for an empty file).
    static qint64 partSize(qint64 size);
    // Parts of a file of `size` bytes (0 for an empty file).
    static qint64 partCount(qint64 size);
    // Part addresses to ask for: the part count below 2, else at least 10.
    static qint64 requestedAddressCount(qint64 size);
};
