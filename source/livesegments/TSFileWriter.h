#pragma once

#include "foundation/PlatformError.h"
#include "livesegments/MpegTsMuxer.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>

class QFile;
class SegmentWriterDelegate;
class SerialQueue;

// Writes a live recording as numbered MPEG-TS segments ("part%.5i.ts") in one
// folder, with the HLS playlist "ScreenRecording.m3u8" of the finished ones.
//
// - A video key frame more than one segment duration after the last rotation
//   ends the open segment (lists it, rewrites the playlist, tells the
//   delegate) and opens the next number; the counters of PIDs 256 and 257
//   start again at 0 and the segment begins with the PAT and the PMT.
// - The playlist lists at most the newest `segmentMaxCount` segments, and the
//   writer deletes the files of older ones.
// - stop() closes the open segment at once and lists it (duration 4.0) after
//   the final listing delay (5 s) on the main thread. When writing starts
//   again (start()) before that, the pending listing is dropped: the stopped
//   segment stays the open one, and the first key frame after the start lists
//   it with the time it really holds and opens the next number.
//
// Bytes go to the files on the serial queue "com.halvex.OrvaneMacOSX.LockQueue";
// write() never blocks. Create and destroy the writer on the main thread.
class TSFileWriter : public QObject, public MpegTsMuxer
{
    Q_OBJECT
public:
    // One finished segment of the playlist.
    struct Entry
    {
        QUrl url;
        double duration = 0.0;
        bool discontinuity = false;
    };

    static constexpr qint64 DefaultSegmentMaxCount = 10000;
    static inline const QString PlaylistName = QStringLiteral("ScreenRecording.m3u8");
    static inline const QString QueueLabel = QStringLiteral("com.halvex.OrvaneMacOSX.LockQueue");
    static inline const QString ErrorDomainPrefix = QStringLiteral("Kivra.TSWriterError.");
    enum ErrorCode
    {
        TempDirectoryError = 1,
        RemoveItemError = 2,
        WriteError = 3,
        WriteToUrlError = 4,
        SyncAndCloseError = 5
    };

    explicit TSFileWriter(double segmentDuration, QObject* parent = nullptr);
    ~TSFileWriter() override;

    // The folder of the segments and the playlist; empty = none. Set it before
    // writing starts.
    QUrl baseFolder() const;
    void setBaseFolder(const QUrl& folder);
    bool isDiscontinuity() const;
    void setIsDiscontinuity(bool discontinuity);
    qint64 segmentMaxCount() const { return m_segmentMaxCount; }
    // Held weakly: the delegate outlives the writer or is cleared first.
    SegmentWriterDelegate* delegate() const;
    void setDelegate(SegmentWriterDelegate* delegate);

    // The playlist text, from the listed segments (CR LF between lines, none
    // after the last).
    QString playlistText() const;
    // The playlist file's URL in the base folder (empty without one).
    QUrl playlistUrl() const;
    // The number of the next segment file.
    qint64 sequence() const;
    QList<Entry> files() const;
    // The URL of the open (or stopped, not yet listed) segment.
    QUrl currentFileUrl() const;

    // Called by the muxer before every video key frame.
    void rotateFileHandle(const MediaTime& time) override;
    // Called by the muxer with all the packets of one sample; returns at once.
    void write(const QByteArray& bytes) override;
    // Flushes the open segment file to disk and closes it (on the file queue,
    // after the writes handed over before).
    void synchronizeAndCloseFile();
    // Writing starts again (the muxer's start); drops a pending final listing.
    void start() override;
    // Ends writing: closes the open segment now, lists it later.
    void stop() override;

    // Blocks until every write handed over so far has reached its file (at
    // most the given time); false on time-out. Never call it from a delegate
    // call made on the file queue.
    bool waitForWrites(int timeoutMs = 30000);

    // The delay of the final listing after stop(), 5000 ms; and the playlist
    // cap. Both only for tests.
    void setFinalListingDelayMs(int milliseconds);
    void setSegmentMaxCount(qint64 count);

    // "%1%2" of the shortest decimal that reads back as the same double, with
    // a fraction always (4.0, 4.066666666666666).
    static QString formatDuration(double seconds);

private:
    void finalListing(quint64 generation);
    // Appends the entry, rewrites the playlist and tells the delegate.
    void listSegmentLocked(const Entry& entry);
    void writePlaylistLocked();
    QByteArray playlistBytesLocked() const;
    void report(ErrorCode code, const QString& message);
    // On the file queue.
    void synchronizeAndCloseFileOnQueue();
    void openOnQueue(const QString& path);

    mutable QRecursiveMutex m_stateLock; // files, sequence, current URL, flags
    QUrl m_baseFolder;
    qint64 m_segmentMaxCount = DefaultSegmentMaxCount;
    QList<Entry> m_files;
    // Each entry's playlist lines, made once (the playlist is rebuilt whole at
    // every rotation).
    QList<QByteArray> m_entryLines;
    QUrl m_currentFileUrl;
    qint64 m_sequence = 0;
    bool m_isDiscontinuity = false;
    // Set by start() when it dropped a pending listing: the next key frame
    // rotates and lists the stopped segment with m_stoppedDuration.
    bool m_rotateAtNextKeyFrame = false;
    double m_stoppedDuration = 0.0;
    quint64 m_listingGeneration = 0;
    bool m_listingPending = false;
    int m_finalListingDelayMs = 5000;
    std::atomic<SegmentWriterDelegate*> m_delegate{nullptr};
    std::atomic_bool m_isRotating{false};

    // Belong to the file queue.
    std::unique_ptr<QFile> m_currentFileHandle;
    std::unique_ptr<SerialQueue> m_writeLockQueue;
};
