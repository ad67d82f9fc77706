#pragma once

#include "drops/VSKDrop.h"

#include <QUrl>

// The cache file of a drop this machine has just uploaded. The upload took a
// copy of its file into the drop's folder when it began; once the transfer
// has ended, that copy becomes the cache file (renamed to the drop's name
// when the service named the drop otherwise), the drop's etag is recorded as
// its checksum and localURL points at it. The source is copied only when no
// such copy is there. Nothing is downloaded, and nothing of it runs on the
// caller's thread: it runs on the cache checks' queue, before any check
// queued after it.
class UploadedDropCache
{
public:
    UploadedDropCache() = delete;

    // From any thread.
    static void keep(const VSKDropRef& drop, const QUrl& source);
    // On the queue: the work of keep.
    static void keepNow(const VSKDropRef& drop, const QUrl& source);
};
