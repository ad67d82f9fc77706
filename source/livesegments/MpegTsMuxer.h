#pragma once

#include "recordings/MediaTime.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QRecursiveMutex>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// The elementary streams a live recording carries, each on its own PID.
enum class TsStream
{
    Video = 0,      // H.264, PID 256
    FirstAudio = 1, // AAC (microphone), PID 257
    SecondAudio = 2 // AAC (system audio), PID 258
};

// What the program map table says of the video stream. The samples are H.264
// in Annex B form (start codes) with the parameter sets in band before every
// key frame (an encoder without global headers), so that each segment decodes
// alone. An access unit delimiter is added where a sample lacks one.
struct TsVideoFormat
{
    int width = 0;
    int height = 0;
};

// An AAC stream. The samples are raw AAC frames (an ADTS header is added) or
// frames that already carry their ADTS header.
struct TsAudioFormat
{
    int sampleRate = 0;
    int channels = 0;
    int audioObjectType = 2; // AAC LC

    bool isValid() const { return sampleRate > 0 && channels > 0 && channels <= 7 && audioObjectType > 0; }
};

// One encoded sample (an access unit) handed to the muxer. For audio the
// decode time is that of presentation; an invalid decode time (timescale 0)
// counts as the presentation time.
struct TsSample
{
    QByteArray data;
    MediaTime presentationTime;
    MediaTime decodeTime;
    bool keyFrame = false;
};

// Our MPEG-2 transport stream packetizer (ISO/IEC 13818-1). It writes nothing
// itself: every byte goes through write() (one call with all the packets of one
// sample), and a subclass decides where the bytes end up.
//
// - Program 1, program map table on PID 4095; video on PID 256 (stream type
//   0x1B, PES stream id 0xE0), first audio on PID 257 (0x0F, 0xC0), second audio
//   on PID 258 (0x0F, 0xC1). The clock reference rides on the video PID (on the
//   first expected audio PID when no video is expected).
// - Before the packets of a video key frame the muxer asks rotateFileHandle()
//   with the frame's decode time stamp. Audio never asks.
// - writeProgramTables() writes the PAT and the PMT once every expected stream
//   has a format; asked before that, it holds the samples that follow and
//   writes the tables and then those samples as soon as the last format
//   arrives (or, when the hold is full, the tables of the streams it knows).
// - Time stamps become 90 kHz PES time stamps relative to the first sample the
//   muxer ever saw, plus a fixed delay ahead of the clock reference.
//
// Every public member may be called from any thread; packetizing, rotation and
// the reset of the counters exclude one another.
class MpegTsMuxer
{
public:
    static constexpr quint16 PatPid = 0x0000;
    static constexpr quint16 PmtPid = 0x0FFF;
    static constexpr quint16 VideoPid = 256;
    static constexpr quint16 FirstAudioPid = 257;
    static constexpr quint16 SecondAudioPid = 258;
    static constexpr int PacketSize = 188;

    // `segmentDuration` in seconds.
    explicit MpegTsMuxer(double segmentDuration);
    virtual ~MpegTsMuxer();
    MpegTsMuxer(const MpegTsMuxer&) = delete;
    MpegTsMuxer& operator=(const MpegTsMuxer&) = delete;

    static quint16 pidOf(TsStream stream);

    // Which streams the segments carry (video always by default).
    void setExpectedStreams(bool video, bool firstAudio, bool secondAudio);
    bool isExpected(TsStream stream) const;
    void setVideoFormat(const TsVideoFormat& format);
    void setAudioFormat(TsStream stream, const TsAudioFormat& format);
    // True once every expected stream has a format.
    bool hasAllFormats() const;

    // Packetizes one encoded sample of the stream. Samples of a stream without a
    // format, or of a stream that is not expected, are dropped.
    void appendVideo(const TsSample& sample);
    void appendAudio(TsStream stream, const TsSample& sample);

    // Encoder trouble: logged at info level ("[tsw] video error: …" /
    // "[tsw] audio error: …"); nothing else happens.
    void videoEncoderDidFail(const QString& localizedDescription);
    void audioEncoderDidFail(const QString& localizedDescription);

    // Starting and stopping the muxer. stop() clears the continuity counters,
    // the pending program tables and the last rotation time stamp; the
    // expected streams, their formats and the time origin stay.
    virtual void start();
    virtual void stop();

    double segmentDuration() const { return m_segmentDuration; }
    MediaTime lastRotationTime() const;

    // The bytes of the two tables as they are written (one TS packet each).
    QByteArray programAssociationPacket() const;
    // With `knownStreamsOnly`, the expected streams without a format are left out.
    QByteArray programMapPacket(bool knownStreamsOnly = false) const;

    // MPEG-2 CRC-32 (polynomial 0x04C11DB7, no reflection, initial all ones).
    static quint32 crc32(const char* data, qsizetype size);

protected:
    // Asked before the packets of every video key frame, with its decode time
    // stamp. The default does nothing.
    virtual void rotateFileHandle(const MediaTime& time);
    // Receives every byte of the stream, whole TS packets.
    virtual void write(const QByteArray& bytes) = 0;

    // Writes the PAT and the PMT through write() (see above).
    void writeProgramTables();
    void setLastRotationTime(const MediaTime& time);
    void resetContinuityCounter(TsStream stream);
    // The lock under which the muxer packetizes; a subclass may take it to
    // keep its own state in step with the muxer's (recursive).
    QRecursiveMutex& muxerLock() const { return m_lock; }
    // The latest decode time stamp of a video sample, none before the first.
    std::optional<MediaTime> lastVideoTime() const;

private:
    struct StreamState
    {
        bool expected = false;
        bool hasFormat = false;
        TsAudioFormat audio;
        TsVideoFormat video;
        quint8 continuityCounter = 0;
    };

    void appendSample(TsStream stream, const TsSample& sample);
    void writeTablesLocked(bool knownStreamsOnly = false);
    void packetizeSample(TsStream stream, const TsSample& sample);
    QByteArray packetize(TsStream stream, const QByteArray& pes, bool keyFrame,
                         std::optional<quint64> pcrBase);
    QByteArray sectionPacket(quint16 pid, const QByteArray& section) const;
    quint64 toPesTime(const MediaTime& time);
    std::optional<TsStream> pcrStream() const;

    const double m_segmentDuration;
    mutable QRecursiveMutex m_lock;
    std::array<StreamState, 3> m_streams;
    MediaTime m_lastRotation;
    std::optional<MediaTime> m_lastVideoTime;
    std::optional<qint64> m_originMicroseconds;
    bool m_tablesPending = false;
    // Samples of a segment whose tables wait for a format (about 5 s of a
    // recording at most).
    static constexpr qsizetype HeldSampleLimit = 600;
    QList<QPair<TsStream, TsSample>> m_heldSamples;
    quint8 m_patCounter = 0;
    quint8 m_pmtCounter = 0;
};
