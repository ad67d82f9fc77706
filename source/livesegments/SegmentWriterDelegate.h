#pragma once

#include "foundation/PlatformError.h"
#include "recordings/MediaTime.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

class TSFileWriter;

// What the segment writer tells its owner. Each call names the writer first.
// Calls come on the writer's threads (see each) and must return quickly.
class SegmentWriterDelegate
{
public:
    virtual ~SegmentWriterDelegate() = default;

    // Never sent by TSFileWriter (its own rotation replaces the muxer's).
    virtual void segmentWriterDidRotateAt(TSFileWriter* writer, const MediaTime& time) = 0;
    // After every write, whether the bytes reached a file or not; on the
    // writer's file queue.
    virtual void segmentWriterDidOutput(TSFileWriter* writer, const QByteArray& bytes) = 0;
    // A segment file has been listed in the playlist; on the muxer's thread, or
    // the main thread for the last segment.
    virtual void segmentWriterDidFinishSegment(TSFileWriter* writer, const QUrl& segmentUrl) = 0;
    // Right after segmentWriterDidFinishSegment, once "ScreenRecording.m3u8"
    // has been rewritten; same thread.
    virtual void segmentWriterDidWritePlaylist(TSFileWriter* writer, const QUrl& playlistUrl) = 0;
    // A file operation failed (domain "Kivra.TSWriterError.<operation>", code
    // 1–5, no user info); on the thread of the failing operation.
    virtual void segmentWriterDidFail(TSFileWriter* writer, const PlatformError& error,
                                      const QString& message) = 0;
};
