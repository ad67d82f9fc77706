/*
 * Turns encoded H.264 and AAC samples into 188-byte MPEG-2 transport stream packets. appendVideo()
 * and appendAudio() lead to appendSample(), which drops, holds or passes on a sample;
 * packetizeSample() then wraps it in a PES packet, and packetize() cuts that into transport
 * packets for write(). A video key frame first goes to rotateFileHandle(), from which a subclass
 * can call writeProgramTables() to begin a segment. If a format is missing at that point,
 * m_tablesPending is set and samples gather in m_heldSamples until writeTablesLocked() sends the
 * tables and then the backlog. Packetizing runs under m_lock, which has to be recursive because
 * methods that hold it call others that take it again.
 */
#include "livesegments/MpegTsMuxer.h"

#include "platform/Log.h"

#include <QMutexLocker>

#include <utility>

namespace {

// 184 bytes remain after the four-byte packet header; an adaptation field, where there is one,
// takes its share of them.
constexpr int PayloadPerPacket = MpegTsMuxer::PacketSize - 4;
// PES time stamps and the clock reference base have 33 bits, so at 90 kHz they wrap after about
// 26.5 hours.
constexpr quint64 TimeMask = (quint64(1) << 33) - 1;
// PES time stamps start this far (90 kHz) after the time origin, and the clock
// reference runs this far ahead of the decode time stamps.
constexpr qint64 PesStartDelay = 126000;
// 0.7 s, half of the start delay: a first sample stamped 126000 gets the clock reference 63000, so
// the clock does not begin below zero.
constexpr qint64 PcrLead = 63000;

// The position in this table is the value the ADTS header carries (44100 Hz is 4), so the order
// must not change.
constexpr std::array<int, 13> AdtsSampleRates = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                                 22050, 16000, 12000, 11025, 8000,  7350};

// -1 means that ADTS has no index for the rate; setAudioFormat() then refuses the format.
int adtsSampleRateIndex(int sampleRate)
{
    for (int i = 0; i < int(AdtsSampleRates.size()); ++i) {
        if (AdtsSampleRates[i] == sampleRate)
            return i;
    }
    return -1;
}

// Splits the 33-bit time into 3, 15 and 15 bits, each group closed by a marker bit of 1, with the
// prefix in the top four bits. Prefix 2 and time 126000 give 21 00 07 D8 61.
void appendTime(QByteArray& out, quint8 prefix, quint64 time)
{
    out.append(char((prefix << 4) | (((time >> 30) & 0x07) << 1) | 1));
    out.append(char((time >> 22) & 0xFF));
    out.append(char((((time >> 15) & 0x7F) << 1) | 1));
    out.append(char((time >> 7) & 0xFF));
    out.append(char(((time & 0x7F) << 1) | 1));
}

// The first NAL unit's type of an Annex B access unit, or -1.
int firstNalType(const QByteArray& data)
{
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    // The type is the low five bits of the byte after the start code: 0x65 gives 5, 0x09 gives 9.
    // The four-byte start code is tried first, then the three-byte one.
    if (data.size() >= 5 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 1)
        return bytes[4] & 0x1F;
    if (data.size() >= 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1)
        return bytes[3] & 0x1F;
    return -1;
}

// Looks for the twelve set bits of the sync word and layer 0. The mask 0xF6 leaves out the MPEG
// version bit and the CRC bit, so 0xF0, 0xF1, 0xF8 and 0xF9 all pass as the second byte.
bool hasAdtsHeader(const QByteArray& data)
{
    return data.size() >= 7 && uchar(data[0]) == 0xFF && (uchar(data[1]) & 0xF6) == 0xF0;
}

QByteArray adtsHeader(const TsAudioFormat& format, qsizetype payloadSize)
{
    // The length counts the header's own 7 bytes and is spread over three bytes as 2, 8 and 3
    // bits. A payload of 200 bytes gives 207: low bits 0 in byte 3, 0x19 in byte 4 and the top
    // bits 111 in byte 5. The field holds at most 8191.
    const int frameLength = int(payloadSize) + 7;
    // ADTS stores the object type less one in two bits, so AAC LC (2) becomes 1.
    const int profile = (format.audioObjectType - 1) & 0x03;
    const int rateIndex = adtsSampleRateIndex(format.sampleRate);
    const int channels = format.channels & 0x07;
    QByteArray header(7, '\0');
    header[0] = char(0xFF);
    header[1] = char(0xF1); // MPEG-4, layer 0, no CRC
    header[2] = char((profile << 6) | (rateIndex << 2) | (channels >> 2));
    header[3] = char(((channels & 0x03) << 6) | ((frameLength >> 11) & 0x03));
    header[4] = char((frameLength >> 3) & 0xFF);
    // The low five bits here and the top six of the next byte are the buffer fullness; all ones
    // stands for a variable bit rate. The last two bits, 0, mean one AAC frame per header.
    header[5] = char(((frameLength & 0x07) << 5) | 0x1F);
    header[6] = char(0xFC);
    return header;
}

} // namespace

MpegTsMuxer::MpegTsMuxer(double segmentDuration) : m_segmentDuration(segmentDuration)
{
    m_streams[0].expected = true;
}

MpegTsMuxer::~MpegTsMuxer() = default;

quint16 MpegTsMuxer::pidOf(TsStream stream)
{
    switch (stream) {
    case TsStream::Video:
        return VideoPid;
    case TsStream::FirstAudio:
        return FirstAudioPid;
    case TsStream::SecondAudio:
        return SecondAudioPid;
    }
    // Reached only by a value outside the enum.
    return VideoPid;
}

void MpegTsMuxer::setExpectedStreams(bool video, bool firstAudio, bool secondAudio)
{
    QMutexLocker locker(&m_lock);
    m_streams[0].expected = video;
    m_streams[1].expected = firstAudio;
    m_streams[2].expected = secondAudio;
    // Giving up a stream whose format is missing can end the wait, so the held tables may go out
    // right here.
    if (m_tablesPending && hasAllFormats())
        writeTablesLocked();
}

bool MpegTsMuxer::isExpected(TsStream stream) const
{
    QMutexLocker locker(&m_lock);
    return m_streams[size_t(stream)].expected;
}

void MpegTsMuxer::setVideoFormat(const TsVideoFormat& format)
{
    QMutexLocker locker(&m_lock);
    m_streams[0].video = format;
    m_streams[0].hasFormat = true;
    if (m_tablesPending && hasAllFormats())
        writeTablesLocked();
}

void MpegTsMuxer::setAudioFormat(TsStream stream, const TsAudioFormat& format)
{
    if (stream == TsStream::Video)
        return;
    QMutexLocker locker(&m_lock);
    StreamState& state = m_streams[size_t(stream)];
    state.audio = format;
    // A refused format also takes back an earlier good one: further samples of the stream are
    // dropped, and tables asked for while it is expected wait.
    state.hasFormat = format.isValid() && adtsSampleRateIndex(format.sampleRate) >= 0;
    if (!state.hasFormat)
        Log::error(QStringLiteral("[tsw] unsupported audio format: %1 Hz, %2 ch")
                       .arg(format.sampleRate)
                       .arg(format.channels));
    if (m_tablesPending && hasAllFormats())
        writeTablesLocked();
}

// True as well when no stream is expected at all.
bool MpegTsMuxer::hasAllFormats() const
{
    QMutexLocker locker(&m_lock);
    for (const StreamState& state : m_streams) {
        if (state.expected && !state.hasFormat)
            return false;
    }
    return true;
}

void MpegTsMuxer::videoEncoderDidFail(const QString& localizedDescription)
{
    Log::info(QStringLiteral("[tsw] video error: ") + localizedDescription);
}

void MpegTsMuxer::audioEncoderDidFail(const QString& localizedDescription)
{
    Log::info(QStringLiteral("[tsw] audio error: ") + localizedDescription);
}

void MpegTsMuxer::start() {}

void MpegTsMuxer::stop()
{
    QMutexLocker locker(&m_lock);
    for (StreamState& state : m_streams)
        state.continuityCounter = 0;
    m_patCounter = 0;
    m_pmtCounter = 0;
    m_tablesPending = false;
    // Samples still waiting for their tables are discarded, not written.
    m_heldSamples.clear();
    m_lastRotation = MediaTime{};
    m_lastVideoTime.reset();
}

MediaTime MpegTsMuxer::lastRotationTime() const
{
    QMutexLocker locker(&m_lock);
    return m_lastRotation;
}

void MpegTsMuxer::setLastRotationTime(const MediaTime& time)
{
    QMutexLocker locker(&m_lock);
    m_lastRotation = time;
}

void MpegTsMuxer::resetContinuityCounter(TsStream stream)
{
    QMutexLocker locker(&m_lock);
    m_streams[size_t(stream)].continuityCounter = 0;
}

std::optional<MediaTime> MpegTsMuxer::lastVideoTime() const
{
    QMutexLocker locker(&m_lock);
    return m_lastVideoTime;
}

void MpegTsMuxer::rotateFileHandle(const MediaTime&) {}

void MpegTsMuxer::appendVideo(const TsSample& sample)
{
    appendSample(TsStream::Video, sample);
}

void MpegTsMuxer::appendAudio(TsStream stream, const TsSample& sample)
{
    if (stream == TsStream::Video)
        return;
    appendSample(stream, sample);
}

// The first expected stream in enum order carries the clock, so video comes before either audio.
// Takes no lock itself; the callers hold m_lock.
std::optional<TsStream> MpegTsMuxer::pcrStream() const
{
    for (int i = 0; i < 3; ++i) {
        if (m_streams[size_t(i)].expected)
            return TsStream(i);
    }
    return std::nullopt;
}

// Converts to 90 kHz ticks after the origin, which the first converted time sets. A time 1 s after
// the origin gives 90000 + 126000 = 216000; one that lies 1 µs before it rounds down to -1 tick
// and gives 125999.
quint64 MpegTsMuxer::toPesTime(const MediaTime& time)
{
    const qint64 micros = time.microseconds();
    if (!m_originMicroseconds)
        m_originMicroseconds = micros;
    const qint64 relative = micros - *m_originMicroseconds;
    // 90 kHz, rounded towards minus infinity so that negative times stay ordered.
    const qint64 ticks = relative >= 0 ? relative * 9 / 100 : -((-relative * 9 + 99) / 100);
    // The unsigned conversion followed by the mask also wraps a negative sum correctly into 33
    // bits.
    return quint64(ticks + PesStartDelay) & TimeMask;
}

void MpegTsMuxer::appendSample(TsStream stream, const TsSample& sample)
{
    QMutexLocker locker(&m_lock);
    StreamState& state = m_streams[size_t(stream)];
    // Checked before the hold, so a stream without a format puts nothing into m_heldSamples while
    // the others wait for it.
    if (!state.expected || !state.hasFormat || sample.data.isEmpty())
        return;

    const MediaTime decodeTime =
        sample.decodeTime.timescale > 0 ? sample.decodeTime : sample.presentationTime;
    if (stream == TsStream::Video) {
        // Rotation has to come before the hold test and the packets: it may ask for new tables and
        // so set m_tablesPending, and the key frame must land in the segment it opens.
        if (sample.keyFrame)
            rotateFileHandle(decodeTime);
        m_lastVideoTime = decodeTime;
    }
    // While the segment's program tables wait for a format, its samples are
    // held (the key frame that opened it first) and written after the tables.
    // A format that is still missing when the hold is full is given up on for
    // this segment: the tables then list the streams that have one.
    if (m_tablesPending) {
        // The limit counts the samples of all streams together.
        if (m_heldSamples.size() < HeldSampleLimit) {
            m_heldSamples.append({stream, sample});
            return;
        }
        Log::error(
            QStringLiteral("[tsw] a stream's format is still missing; the segment goes on without it"));
        // This writes the tables and the whole backlog, after which the current sample follows
        // below, so the order of arrival is kept.
        writeTablesLocked(true);
    }
    packetizeSample(stream, sample);
}

void MpegTsMuxer::packetizeSample(TsStream stream, const TsSample& sample)
{
    const StreamState& state = m_streams[size_t(stream)];
    const MediaTime decodeTime =
        sample.decodeTime.timescale > 0 ? sample.decodeTime : sample.presentationTime;
    // The presentation time is converted first, so on the very first sample it becomes the origin.
    // A decode time 33 ms earlier then gets 126000 - 2970 = 123030.
    const quint64 pts = toPesTime(sample.presentationTime);
    const quint64 dts = stream == TsStream::Video ? toPesTime(decodeTime) : pts;
    // A decode time stamp is written only where it differs from the presentation stamp, which
    // saves five bytes otherwise.
    const bool withDts = dts != pts;

    QByteArray payload;
    if (stream == TsStream::Video) {
        // Type 9 is the access unit delimiter. The 0xF0 after it allows any slice type in the
        // picture and ends with the stop bit.
        if (firstNalType(sample.data) != 9) {
            static const char accessUnitDelimiter[] = {0, 0, 0, 1, 0x09, char(0xF0)};
            payload.append(accessUnitDelimiter, sizeof accessUnitDelimiter);
        }
        payload.append(sample.data);
    } else {
        if (!hasAdtsHeader(sample.data))
            payload.append(adtsHeader(state.audio, sample.data.size()));
        payload.append(sample.data);
    }

    QByteArray pes;
    // 19 bytes is the longest header: 9 fixed bytes and two time stamps of 5 bytes each.
    pes.reserve(payload.size() + 19);
    const char startCode[] = {0, 0, 1};
    pes.append(startCode, 3);
    const quint8 streamId = stream == TsStream::Video ? 0xE0 : (stream == TsStream::FirstAudio ? 0xC0 : 0xC1);
    pes.append(char(streamId));
    const int headerDataLength = withDts ? 10 : 5;
    // Counts what follows the length field: two flag bytes, the header length byte, the time
    // stamps and the payload. An audio payload of 207 bytes gives 3 + 5 + 207 = 215.
    const qsizetype pesLength = 3 + headerDataLength + payload.size();
    // Video may leave the length open; audio always fits.
    const qsizetype lengthField = pesLength > 0xFFFF ? 0 : pesLength;
    pes.append(char((lengthField >> 8) & 0xFF));
    pes.append(char(lengthField & 0xFF));
    pes.append(char(0x84)); // '10', data alignment
    pes.append(char(withDts ? 0xC0 : 0x80));
    pes.append(char(headerDataLength));
    // The prefix tells the stamps apart: 2 for a presentation stamp alone, 3 for one followed by a
    // decode stamp, 1 for that decode stamp. It must agree with the flags above.
    appendTime(pes, withDts ? 0x3 : 0x2, pts);
    if (withDts)
        appendTime(pes, 0x1, dts);
    pes.append(payload);

    std::optional<quint64> pcrBase;
    // Each sample of the clock stream carries a reference. Should the subtraction go below zero,
    // the mask brings it back into 33 bits.
    if (pcrStream() == stream)
        pcrBase = (dts - PcrLead) & TimeMask;
    const QByteArray packets = packetize(stream, pes, stream == TsStream::Video && sample.keyFrame, pcrBase);
    write(packets);
}

// Cuts one PES packet into transport packets, filling each to exactly 188 bytes. The random access
// flag and the clock reference go into the first packet only; a short last packet is padded
// through its adaptation field, not after the payload.
QByteArray MpegTsMuxer::packetize(TsStream stream, const QByteArray& pes, bool keyFrame,
                                  std::optional<quint64> pcrBase)
{
    StreamState& state = m_streams[size_t(stream)];
    const quint16 pid = pidOf(stream);
    QByteArray out;
    out.reserve((pes.size() / PayloadPerPacket + 2) * PacketSize);

    qsizetype offset = 0;
    bool first = true;
    while (offset < pes.size()) {
        QByteArray body; // adaptation field flags and fields, without its length byte
        if (first && (keyFrame || pcrBase)) {
            quint8 flags = 0;
            if (keyFrame)
                flags |= 0x40; // random access
            if (pcrBase)
                flags |= 0x10;
            body.append(char(flags));
            if (pcrBase) {
                const quint64 base = *pcrBase;
                // Four bytes take the upper 32 bits of the 33-bit base; the lowest bit leads the
                // fifth byte.
                body.append(char((base >> 25) & 0xFF));
                body.append(char((base >> 17) & 0xFF));
                body.append(char((base >> 9) & 0xFF));
                body.append(char((base >> 1) & 0xFF));
                body.append(char(((base & 0x01) << 7) | 0x7E)); // six reserved bits, extension 0
                body.append(char(0x00));
            }
        }
        // The extra byte is the field's length byte. With a clock reference the body has 7 bytes,
        // which leaves 176 for payload.
        const qsizetype room = PayloadPerPacket - (body.isEmpty() ? 0 : 1 + body.size());
        const qsizetype take = std::min(room, pes.size() - offset);
        // Whatever the payload leaves free becomes adaptation field. A PES packet of 300 bytes
        // with a clock reference takes 176 bytes and a field of 8 first, then 124 bytes and a
        // field of 60: length byte 59, one flag byte and 58 bytes of stuffing.
        const qsizetype adaptationSize = PayloadPerPacket - take; // 0 without an adaptation field

        out.append(char(0x47));
        out.append(char((first ? 0x40 : 0x00) | ((pid >> 8) & 0x1F)));
        out.append(char(pid & 0xFF));
        out.append(char((adaptationSize > 0 ? 0x30 : 0x10) | (state.continuityCounter & 0x0F)));
        // The counter lives in the stream's state, so it runs on from one sample to the next and
        // wraps from 15 to 0.
        state.continuityCounter = (state.continuityCounter + 1) & 0x0F;
        if (adaptationSize > 0) {
            out.append(char(adaptationSize - 1));
            // A field of one byte is just its length byte, 0; there is no room for flags. That
            // happens when 183 payload bytes remain.
            if (adaptationSize > 1) {
                if (body.isEmpty())
                    body.append(char(0x00));
                out.append(body);
                out.append(QByteArray(adaptationSize - 1 - body.size(), char(0xFF)));
            }
        }
        out.append(pes.constData() + offset, take);
        offset += take;
        first = false;
    }
    return out;
}

// Wraps a table section in one packet and adds its CRC. The section has to fit whole: 188 less 5
// bytes in front and 4 of CRC leaves 179.
QByteArray MpegTsMuxer::sectionPacket(quint16 pid, const QByteArray& section) const
{
    QByteArray packet;
    packet.reserve(PacketSize);
    packet.append(char(0x47));
    packet.append(char(0x40 | ((pid >> 8) & 0x1F)));
    packet.append(char(pid & 0xFF));
    packet.append(char(0x10)); // payload only; the counter is filled in by the caller
    packet.append(char(0x00)); // pointer field
    packet.append(section);
    const quint32 crc = crc32(section.constData(), section.size());
    packet.append(char((crc >> 24) & 0xFF));
    packet.append(char((crc >> 16) & 0xFF));
    packet.append(char((crc >> 8) & 0xFF));
    packet.append(char(crc & 0xFF));
    packet.append(QByteArray(PacketSize - packet.size(), char(0xFF)));
    return packet;
}

QByteArray MpegTsMuxer::programAssociationPacket() const
{
    QMutexLocker locker(&m_lock);
    const char section[] = {
        0x00, // table id
        char(0xB0),
        13, // syntax indicator, length (5 + 4 + CRC)
        0x00,
        0x01, // transport stream id
        char(0xC1),
        0x00,
        0x00, // version 0, current; section 0 of 0
        0x00,
        0x01, // program 1
        char(0xE0 | (PmtPid >> 8)),
        char(PmtPid & 0xFF),
    };
    QByteArray packet = sectionPacket(PatPid, QByteArray(section, sizeof section));
    // Only reads the counter; writeTablesLocked() advances it, so asking for the packet elsewhere
    // leaves no gap in the stream.
    packet[3] = char(0x10 | (m_patCounter & 0x0F));
    return packet;
}

QByteArray MpegTsMuxer::programMapPacket(bool knownStreamsOnly) const
{
    QMutexLocker locker(&m_lock);
    const std::optional<TsStream> pcr = pcrStream();
    // PID 0x1FFF says that the program has no clock reference.
    const quint16 pcrPid = pcr ? pidOf(*pcr) : 0x1FFF;
    QByteArray streams;
    for (int i = 0; i < 3; ++i) {
        if (!m_streams[size_t(i)].expected || (knownStreamsOnly && !m_streams[size_t(i)].hasFormat))
            continue;
        const quint16 pid = pidOf(TsStream(i));
        streams.append(char(i == 0 ? 0x1B : 0x0F));
        // The three reserved bits above a 13-bit PID are set: PID 256 becomes E1 00.
        streams.append(char(0xE0 | (pid >> 8)));
        streams.append(char(pid & 0xFF));
        streams.append(char(0xF0));
        streams.append(char(0x00));
    }
    // 9 bytes from the program number to the program descriptor length, 5 for each stream and 4 of
    // CRC: video with one audio stream gives 23.
    const int sectionLength = 9 + int(streams.size()) + 4;
    QByteArray section;
    section.append(char(0x02));
    section.append(char(0xB0 | ((sectionLength >> 8) & 0x0F)));
    section.append(char(sectionLength & 0xFF));
    section.append(char(0x00));
    section.append(char(0x01)); // program 1
    section.append(char(0xC1));
    section.append(char(0x00));
    section.append(char(0x00));
    section.append(char(0xE0 | (pcrPid >> 8)));
    section.append(char(pcrPid & 0xFF));
    section.append(char(0xF0));
    section.append(char(0x00)); // no program descriptors
    section.append(streams);
    QByteArray packet = sectionPacket(PmtPid, section);
    packet[3] = char(0x10 | (m_pmtCounter & 0x0F));
    return packet;
}

void MpegTsMuxer::writeProgramTables()
{
    QMutexLocker locker(&m_lock);
    if (!hasAllFormats()) {
        m_tablesPending = true;
        return;
    }
    writeTablesLocked();
}

// The caller holds m_lock. The tables must reach write() before the held samples, since a player
// needs them to find the streams.
void MpegTsMuxer::writeTablesLocked(bool knownStreamsOnly)
{
    m_tablesPending = false;
    QByteArray tables = programAssociationPacket();
    tables.append(programMapPacket(knownStreamsOnly));
    m_patCounter = (m_patCounter + 1) & 0x0F;
    m_pmtCounter = (m_pmtCounter + 1) & 0x0F;
    write(tables);
    // The list is emptied before the samples are packetized, so each goes out once.
    const QList<QPair<TsStream, TsSample>> held = std::exchange(m_heldSamples, {});
    for (const auto& [stream, sample] : held)
        packetizeSample(stream, sample);
}

// Works from the highest bit down without a final inversion, so running it over a section together
// with its appended CRC gives 0.
quint32 MpegTsMuxer::crc32(const char* data, qsizetype size)
{
    quint32 crc = 0xFFFFFFFF;
    for (qsizetype i = 0; i < size; ++i) {
        crc ^= quint32(uchar(data[i])) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000) ? (crc << 1) ^ 0x04C11DB7 : (crc << 1);
    }
    return crc;
}
