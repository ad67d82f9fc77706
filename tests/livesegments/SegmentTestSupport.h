/*
 * Helps tests of the segment writer to make input samples, record what the writer reports and read
 * its files back for comparison. Filler samples carry sizes and times but no decodable media. The
 * recording delegate stores each callback under one mutex and its getters return copies, so a test
 * can poll it while callbacks arrive on other threads. Packets are parsed only as far as the
 * header and two flags of the adaptation field.
 */
#pragma once

#include "livesegments/SegmentWriterDelegate.h"
#include "livesegments/TSFileWriter.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QUrl>

#include <optional>

// One TS packet's header fields.
struct TsPacketInfo
{
    quint16 pid = 0;
    bool payloadStart = false;
    bool hasPayload = false;
    bool randomAccess = false;
    bool hasPcr = false;
    quint8 continuityCounter = 0;
    QByteArray bytes;
};

// Splits a file into 188-byte packets; an empty list when the file is not a
// whole number of packets or a packet lacks its sync byte.
inline QList<TsPacketInfo> readTsPackets(const QString& path, bool* wellFormed = nullptr)
{
    // wellFormed turns true only at the very end, which tells an empty file (true, no packets)
    // from one that cannot be opened or split (false).
    QFile file(path);
    QList<TsPacketInfo> packets;
    if (wellFormed)
        *wellFormed = false;
    if (!file.open(QIODevice::ReadOnly))
        return packets;
    const QByteArray data = file.readAll();
    if (data.size() % 188 != 0)
        return packets;
    for (qsizetype offset = 0; offset < data.size(); offset += 188) {
        const auto* p = reinterpret_cast<const uchar*>(data.constData() + offset);
        if (p[0] != 0x47)
            return {};
        TsPacketInfo info;
        // Thirteen bits over two bytes: 0x4F and 0xFF give 0x0FFF, or 4095.
        info.pid = quint16(((p[1] & 0x1F) << 8) | p[2]);
        info.payloadStart = p[1] & 0x40;
        const int control = (p[3] >> 4) & 0x03;
        info.hasPayload = control & 0x01;
        info.continuityCounter = p[3] & 0x0F;
        // Bit 1 announces an adaptation field and byte 4 is its length. With length 0 there is no
        // flags byte, and byte 5 would already belong to the payload.
        if ((control & 0x02) && p[4] > 0) {
            info.randomAccess = p[5] & 0x40;
            info.hasPcr = p[5] & 0x10;
        }
        info.bytes = QByteArray(data.constData() + offset, 188);
        packets.append(info);
    }
    if (wellFormed)
        *wellFormed = true;
    return packets;
}

// Keeps what the writer tells it, thread-safely.
class RecordingSegmentDelegate : public SegmentWriterDelegate
{
public:
    struct Failure
    {
        PlatformError error;
        QString message;
    };

    void segmentWriterDidRotateAt(TSFileWriter*, const MediaTime&) override
    {
        QMutexLocker locker(&m_lock);
        ++m_rotations;
    }
    void segmentWriterDidOutput(TSFileWriter*, const QByteArray& bytes) override
    {
        QMutexLocker locker(&m_lock);
        m_outputBytes += bytes.size();
    }
    void segmentWriterDidFinishSegment(TSFileWriter*, const QUrl& url) override
    {
        QMutexLocker locker(&m_lock);
        // finishedSegments() filters on this prefix and cuts off its eight characters, so both
        // have to change together.
        m_events.append(QStringLiteral("segment ") + url.fileName());
        m_segmentThreads.append(QThread::currentThread());
    }
    void segmentWriterDidWritePlaylist(TSFileWriter*, const QUrl& url) override
    {
        // Read at once, since the file may be replaced later, and before locking, so that the
        // getters are not held up by the disk.
        QFile file(url.toLocalFile());
        const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        QMutexLocker locker(&m_lock);
        m_events.append(QStringLiteral("playlist ") + url.fileName());
        m_lastPlaylist = text;
    }
    void segmentWriterDidFail(TSFileWriter*, const PlatformError& error, const QString& message) override
    {
        QMutexLocker locker(&m_lock);
        m_failures.append({error, message});
    }

    QStringList events() const
    {
        QMutexLocker locker(&m_lock);
        return m_events;
    }
    QStringList finishedSegments() const
    {
        // Takes no lock itself, because events() does and the mutex is not recursive; locking here
        // too would deadlock.
        QStringList names;
        for (const QString& event : events())
            if (event.startsWith(QStringLiteral("segment ")))
                names.append(event.mid(8));
        return names;
    }
    // The playlist file as it was when the delegate last heard of it.
    QByteArray lastPlaylist() const
    {
        QMutexLocker locker(&m_lock);
        return m_lastPlaylist;
    }
    QList<Failure> failures() const
    {
        QMutexLocker locker(&m_lock);
        return m_failures;
    }
    QList<QThread*> segmentThreads() const
    {
        QMutexLocker locker(&m_lock);
        return m_segmentThreads;
    }
    int rotations() const
    {
        QMutexLocker locker(&m_lock);
        return m_rotations;
    }
    qint64 outputBytes() const
    {
        QMutexLocker locker(&m_lock);
        return m_outputBytes;
    }

private:
    mutable QMutex m_lock;
    QStringList m_events;
    QByteArray m_lastPlaylist;
    QList<Failure> m_failures;
    QList<QThread*> m_segmentThreads;
    int m_rotations = 0;
    qint64 m_outputBytes = 0;
};

// A video sample of filler bytes at value/timescale seconds.
inline TsSample fillerVideo(qint64 value, qint32 timescale, bool keyFrame, char filler = 0x11, int size = 300)
{
    TsSample sample;
    // The length 5 is explicit because the literal contains zero bytes, at which a plain C string
    // would end. The bytes are the same for key frames and others; only the keyFrame flag differs.
    sample.data = QByteArray("\x00\x00\x00\x01\x65", 5) + QByteArray(size, filler);
    sample.presentationTime = MediaTime{value, timescale};
    sample.decodeTime = sample.presentationTime;
    sample.keyFrame = keyFrame;
    return sample;
}

inline TsSample fillerAudio(qint64 value, qint32 timescale, char filler = 0x22, int size = 200)
{
    TsSample sample;
    sample.data = QByteArray(size, filler);
    sample.presentationTime = MediaTime{value, timescale};
    return sample;
}

// The playlist text the writer should produce for these names and durations.
inline QString expectedPlaylist(qint64 mediaSequence, const QList<QPair<QString, QString>>& entries)
{
    // Entries are (name, duration) while the text has the duration first, so arg() gets them
    // swapped. No line break follows the last name.
    QString text = QStringLiteral("#EXTM3U\r\n#EXT-X-MEDIA-SEQUENCE:%1").arg(mediaSequence);
    for (const auto& entry : entries)
        text += QStringLiteral("\r\n#EXTINF:%1,\r\n%2").arg(entry.second, entry.first);
    return text;
}
