/*
 * Stores the transport stream as numbered segment files and keeps a playlist of the finished ones.
 * The muxer calls rotateFileHandle() for a video key frame; once the segment is long enough, the
 * old file is listed, the next one is created and the program tables are written into it. Opening,
 * writing and closing run as tasks on m_writeLockQueue, whose order decides which file the bytes
 * reach. The lists and flags are guarded by m_stateLock, taken after the muxer's lock where both
 * are needed. stop() lists the last segment after a delay, and a start() before that leaves the
 * listing to the next key frame.
 */
#include "livesegments/TSFileWriter.h"

#include "livesegments/SegmentWriterDelegate.h"
#include "platform/BuildInfo.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/StandardFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The name is appended to ErrorDomainPrefix to form the error domain.
QString errorDomainName(TSFileWriter::ErrorCode code)
{
    switch (code) {
    case TSFileWriter::TempDirectoryError:
        return QStringLiteral("tempDirectory");
    case TSFileWriter::RemoveItemError:
        return QStringLiteral("removeItem");
    case TSFileWriter::WriteError:
        return QStringLiteral("write");
    case TSFileWriter::WriteToUrlError:
        return QStringLiteral("writeToUrl");
    case TSFileWriter::SyncAndCloseError:
        return QStringLiteral("syncAndClose");
    }
    return QString();
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

TSFileWriter::TSFileWriter(double segmentDuration, QObject* parent)
    : QObject(parent), MpegTsMuxer(segmentDuration),
      m_writeLockQueue(std::make_unique<SerialQueue>(QueueLabel))
{
    QString temporary = StandardFolders::privateTempDir();
    if (temporary.isEmpty())
        temporary = QDir::tempPath();
    const QString identifier = BuildInfo::bundleIdentifier();
    const QString folder = identifier.isEmpty()
                               ? temporary + QLatin1Char('/')
                               : temporary + QLatin1Char('/') + identifier + QLatin1Char('/');
    // mkdir() makes only the last folder of the path, open to its owner alone; a folder that
    // already exists is left as it is.
    if (!QFileInfo(folder).isDir() && ::mkdir(QFile::encodeName(folder).constData(), 0700) != 0) {
        // No delegate can be attached yet: the failure is only logged.
        Log::error(QStringLiteral("[tsw] %1%2 (%3): %4")
                       .arg(ErrorDomainPrefix, errorDomainName(TempDirectoryError))
                       .arg(int(TempDirectoryError))
                       .arg(errnoText(errno)));
    }
}

TSFileWriter::~TSFileWriter()
{
    // Queued tasks use this object, so they get up to 30 s to finish. The queue is released before
    // the file handle its tasks write to.
    if (!m_writeLockQueue->waitForDone(30000))
        Log::error(QStringLiteral("[tsw] segment writes still under way at release"));
    m_writeLockQueue.reset();
    m_currentFileHandle.reset();
}

QUrl TSFileWriter::baseFolder() const
{
    QMutexLocker locker(&m_stateLock);
    return m_baseFolder;
}

void TSFileWriter::setBaseFolder(const QUrl& folder)
{
    QMutexLocker locker(&m_stateLock);
    m_baseFolder = folder;
}

bool TSFileWriter::isDiscontinuity() const
{
    QMutexLocker locker(&m_stateLock);
    return m_isDiscontinuity;
}

void TSFileWriter::setIsDiscontinuity(bool discontinuity)
{
    QMutexLocker locker(&m_stateLock);
    m_isDiscontinuity = discontinuity;
}

SegmentWriterDelegate* TSFileWriter::delegate() const
{
    return m_delegate.load();
}

// The pointer is read by queue tasks without m_stateLock, hence the atomic store. The delegate has
// to outlive its use here.
void TSFileWriter::setDelegate(SegmentWriterDelegate* delegate)
{
    m_delegate.store(delegate);
}

qint64 TSFileWriter::sequence() const
{
    QMutexLocker locker(&m_stateLock);
    return m_sequence;
}

QList<TSFileWriter::Entry> TSFileWriter::files() const
{
    QMutexLocker locker(&m_stateLock);
    return m_files;
}

QUrl TSFileWriter::currentFileUrl() const
{
    QMutexLocker locker(&m_stateLock);
    return m_currentFileUrl;
}

QUrl TSFileWriter::playlistUrl() const
{
    QMutexLocker locker(&m_stateLock);
    if (m_baseFolder.isEmpty())
        return QUrl();
    return QUrl::fromLocalFile(QDir(m_baseFolder.toLocalFile()).filePath(PlaylistName));
}

void TSFileWriter::setFinalListingDelayMs(int milliseconds)
{
    QMutexLocker locker(&m_stateLock);
    m_finalListingDelayMs = milliseconds;
}

void TSFileWriter::setSegmentMaxCount(qint64 count)
{
    QMutexLocker locker(&m_stateLock);
    m_segmentMaxCount = count;
}

// Gives the shortest text that reads back as the same number, independent of the locale, and with
// a decimal point for whole numbers: 4 becomes "4.0", 4.004 stays, 0.00005 becomes "5e-05".
QString TSFileWriter::formatDuration(double seconds)
{
    char buffer[64];
    const double magnitude = std::fabs(seconds);
    // Very small and very large values switch to an exponent, which also keeps the text within the
    // buffer.
    const bool exponent = std::isfinite(seconds) && seconds != 0.0 && (magnitude < 1e-4 || magnitude >= 1e16);
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds,
                                      exponent ? std::chars_format::scientific : std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!exponent && std::isfinite(seconds) && !text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString TSFileWriter::playlistText() const
{
    QMutexLocker locker(&m_stateLock);
    return QString::fromUtf8(playlistBytesLocked());
}

QByteArray TSFileWriter::playlistBytesLocked() const
{
    qsizetype first = 0;
    qint64 mediaSequence = 0;
    // m_sequence counts the files begun so far. With a maximum of 5, listing part00005.ts happens
    // at m_sequence 6: the media sequence becomes 1 and the list runs from part00001.ts to
    // part00005.ts.
    if (m_sequence > m_segmentMaxCount) {
        // Skips entries only where m_files holds more than the maximum, as after the maximum was
        // lowered.
        first = std::max<qsizetype>(m_files.size() - m_segmentMaxCount, 0);
        mediaSequence = m_sequence - m_segmentMaxCount;
    }
    QByteArray text;
    text.reserve((m_files.size() - first) * 44 + 48);
    text += "#EXTM3U\r\n#EXT-X-MEDIA-SEQUENCE:";
    text += QByteArray::number(mediaSequence);
    // m_entryLines runs parallel to m_files, so the same index fits both.
    for (qsizetype i = first; i < m_entryLines.size(); ++i)
        text += m_entryLines.at(i);
    return text;
}

void TSFileWriter::writePlaylistLocked()
{
    const QString path = QDir(m_baseFolder.toLocalFile()).filePath(PlaylistName);
    // QSaveFile writes to a temporary file and renames it on commit, so a reader finds either the
    // old playlist or the new one, not half of one.
    QSaveFile file(path);
    // A failure is not reported: the next rotation writes the playlist again.
    if (!file.open(QIODevice::WriteOnly) || file.write(playlistBytesLocked()) < 0 || !file.commit())
        Log::info(QStringLiteral("[tsw] playlist not written: %1").arg(file.errorString()));
}

// The caller holds m_stateLock, also during the delegate calls. The playlist is written first, so
// it already names the segment when the delegate hears of it.
void TSFileWriter::listSegmentLocked(const Entry& entry)
{
    m_files.append(entry);
    QString lines = entry.discontinuity ? QStringLiteral("\r\n#EXT-X-DISCONTINUITY") : QString();
    // Each entry begins with its line break, so the header and the playlist as a whole end without
    // one.
    lines += QStringLiteral("\r\n#EXTINF:") + formatDuration(entry.duration) + QStringLiteral(",\r\n") +
             entry.url.fileName();
    m_entryLines.append(lines.toUtf8());
    writePlaylistLocked();
    if (SegmentWriterDelegate* target = m_delegate.load()) {
        target->segmentWriterDidFinishSegment(this, entry.url);
        target->segmentWriterDidWritePlaylist(
            this, QUrl::fromLocalFile(QDir(m_baseFolder.toLocalFile()).filePath(PlaylistName)));
    }
}

void TSFileWriter::rotateFileHandle(const MediaTime& time)
{
    // The muxer's lock first, then the writer's: the order every path keeps.
    QMutexLocker muxerLocker(&muxerLock());
    // Exact when both stamps share a timescale.
    const double duration = (time - lastRotationTime()).seconds();
    {
        QMutexLocker locker(&m_stateLock);
        // The length must exceed the target: with 4 s and a key frame every 2 s, the frame at 4 s
        // stays in the segment and the one at 6 s opens the next. After a restart the next key
        // frame rotates whatever the length.
        if (!m_rotateAtNextKeyFrame && segmentDuration() >= duration)
            return;
        // Without a base folder no file is opened, and the samples go on without a rotation.
        if (m_baseFolder.isEmpty())
            return;
    }
    bool idle = false;
    // A call that arrives during a rotation ends here. The flag is cleared only on the last line,
    // so a return added in between would stop all later rotations.
    if (!m_isRotating.compare_exchange_strong(idle, true))
        return;

    const bool hadOpenFile = !currentFileUrl().isEmpty();
    // The old segment's queued bytes should be in its file before the playlist names it.
    // m_stateLock is not held while waiting, so a delegate called from the queue can still read
    // the writer's state. After a timeout the rotation goes on.
    if (hadOpenFile && !waitForWrites(30000))
        Log::error(QStringLiteral("[tsw] segment writes still under way at rotation"));

    QString newPath;
    {
        QMutexLocker locker(&m_stateLock);
        if (!m_currentFileUrl.isEmpty()) {
            // After a restart the time between the two stamps includes the pause, so the length
            // noted by stop() is listed instead.
            const double listed = m_rotateAtNextKeyFrame ? m_stoppedDuration : duration;
            listSegmentLocked(Entry{m_currentFileUrl, listed, m_isDiscontinuity});
            // The mark belongs to the segment just listed and is used once.
            m_isDiscontinuity = false;
        }
        m_rotateAtNextKeyFrame = false;

        // A rotation removes at most one file, and its playlist lines go with it to keep the two
        // lists in step.
        if (m_files.size() >= m_segmentMaxCount && !m_files.isEmpty()) {
            const Entry oldest = m_files.takeFirst();
            m_entryLines.removeFirst();
            QFile oldestFile(oldest.url.toLocalFile());
            if (!oldestFile.remove())
                report(RemoveItemError, oldestFile.errorString());
        }

        // Pads the number to five digits, as in part00007.ts; larger numbers simply grow longer.
        const QString name = QString::asprintf("part%.5lld.ts", static_cast<long long>(m_sequence));
        ++m_sequence;
        newPath = QDir(m_baseFolder.toLocalFile()).filePath(name);
        // Makes the file exist at once; the queue opens it again for the actual writing.
        QFile created(newPath);
        if (created.open(QIODevice::WriteOnly | QIODevice::Truncate))
            created.close();
        m_currentFileUrl = QUrl::fromLocalFile(newPath);
    }

    resetContinuityCounter(TsStream::Video);
    resetContinuityCounter(TsStream::FirstAudio);
    // Queued after the old segment's bytes and before the tables written below, so each ends up in
    // its own file. The path is copied because m_currentFileUrl can change before the task runs.
    m_writeLockQueue->async([this, newPath] {
        synchronizeAndCloseFileOnQueue();
        openOnQueue(newPath);
    });
    writeProgramTables();
    setLastRotationTime(time);
    m_isRotating.store(false);
}

void TSFileWriter::openOnQueue(const QString& path)
{
    auto file = std::make_unique<QFile>(path);
    // Unbuffered, so bytes go straight to the system and a failed write shows at the write itself.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        // The previous handle stays current (closed, or none at the first rotation).
        report(WriteToUrlError, file->errorString());
        return;
    }
    // Replacing the handle also closes an old file that was left open when its synchronizing
    // failed.
    m_currentFileHandle = std::move(file);
}

// Returns at once; the task keeps its own reference to the bytes.
void TSFileWriter::write(const QByteArray& bytes)
{
    m_writeLockQueue->async([this, bytes] {
        // Before the first rotation and after stop() there is no handle: the bytes are dropped
        // without an error, yet the delegate still gets them.
        if (m_currentFileHandle) {
            if (!m_currentFileHandle->isOpen()) {
                report(WriteError,
                       QStringLiteral("The file handle is closed: %1").arg(m_currentFileHandle->fileName()));
            } else if (m_currentFileHandle->write(bytes) != bytes.size()) {
                report(WriteError, m_currentFileHandle->errorString());
            }
        }
        if (SegmentWriterDelegate* target = m_delegate.load())
            target->segmentWriterDidOutput(this, bytes);
    });
}

void TSFileWriter::synchronizeAndCloseFile()
{
    m_writeLockQueue->async([this] { synchronizeAndCloseFileOnQueue(); });
}

void TSFileWriter::synchronizeAndCloseFileOnQueue()
{
    // A handle that is already closed (a failed opening kept it) has nothing to flush.
    if (!m_currentFileHandle || !m_currentFileHandle->isOpen())
        return;
    if (!m_currentFileHandle->flush() || ::fsync(m_currentFileHandle->handle()) != 0) {
        // Saved first, because later calls may overwrite errno. When it is 0, the file's own error
        // text is used.
        const int error = errno;
        report(SyncAndCloseError, error ? errnoText(error) : m_currentFileHandle->errorString());
        return;
    }
    m_currentFileHandle->close();
}

bool TSFileWriter::waitForWrites(int timeoutMs)
{
    return m_writeLockQueue->waitForDone(timeoutMs);
}

void TSFileWriter::start()
{
    MpegTsMuxer::start();
    QMutexLocker locker(&m_stateLock);
    if (!m_listingPending)
        return;
    // Writing goes on before the stopped segment was listed: the listing is
    // dropped, and the next key frame lists that segment and opens a new one.
    m_listingPending = false;
    ++m_listingGeneration;
    // Only if a segment was left open; otherwise there is nothing to list and the usual length
    // test applies.
    m_rotateAtNextKeyFrame = !m_currentFileUrl.isEmpty();
}

void TSFileWriter::stop()
{
    // Runs after the writes already queued, so the segment's last bytes are in the file before it
    // is closed.
    m_writeLockQueue->async([this] {
        synchronizeAndCloseFileOnQueue();
        m_currentFileHandle.reset();
    });

    // The muxer's values before the writer's lock (lock order).
    const MediaTime lastRotation = lastRotationTime();
    const std::optional<MediaTime> lastVideo = lastVideoTime();

    QMutexLocker locker(&m_stateLock);
    if (m_baseFolder.isEmpty())
        return;
    // The length the stopped segment has if start() comes before the final listing: rotation at 12
    // s and last frame at 14.5 s give 2.5. With no video time, or none after the rotation, 4 s
    // stands in.
    const double held = lastVideo ? (*lastVideo - lastRotation).seconds() : 0.0;
    m_stoppedDuration = held > 0.0 ? held : 4.0;
    // Tells this listing from earlier ones: after stop, start and stop again, the first timer
    // finds a listing pending but with another number, and leaves it alone.
    const quint64 generation = ++m_listingGeneration;
    m_listingPending = true;
    // The QPointer turns null when the writer is destroyed during the delay, and the task then
    // does nothing.
    Dispatch::afterOnMain(m_finalListingDelayMs, [writer = QPointer<TSFileWriter>(this), generation] {
        if (writer)
            writer->finalListing(generation);
    });
}

void TSFileWriter::finalListing(quint64 generation)
{
    {
        QMutexLocker locker(&m_stateLock);
        if (!m_listingPending || generation != m_listingGeneration)
            return;
        m_listingPending = false;
        m_rotateAtNextKeyFrame = false;
        if (!m_currentFileUrl.isEmpty())
            listSegmentLocked(Entry{m_currentFileUrl, 4.0, false});
        // Cleared so that a later rotation does not list the same segment twice.
        m_currentFileUrl.clear();
    }
    // Names the base class because this class's stop() would schedule another listing. It takes
    // the muxer's lock, so it must stay outside the block that holds m_stateLock.
    MpegTsMuxer::stop();
}

// Runs on the thread of the failed operation, either a queue task or a rotation that holds
// m_stateLock.
void TSFileWriter::report(ErrorCode code, const QString& message)
{
    const PlatformError error{ErrorDomainPrefix + errorDomainName(code), qint64(code), {}, QString()};
    Log::error(QStringLiteral("[tsw] %1 (%2): %3").arg(error.domain).arg(int(code)).arg(message));
    if (SegmentWriterDelegate* target = m_delegate.load())
        target->segmentWriterDidFail(this, error, message);
}
