/*
 * Feeds samples to one video and two audio encoder units and passes their output on to a muxer.
 * Encoded samples return through encoderDidOutput, which forwards them under m_outputLock or drops
 * them when no output is set. startEncoding sets the output before the units start, and
 * stopEncoding clears it after they stop, so first and last samples both find it.
 */
#include "livesegments/MediaMixer.h"

#include "livesegments/TSFileWriter.h"
#include "platform/Log.h"

#include <QMutexLocker>

namespace {
TsStream audioStream(int track)
{
    return track == 0 ? TsStream::FirstAudio : TsStream::SecondAudio;
}

// The rate and channels of an ADTS frame's header.
bool adtsFormat(const QByteArray& frame, TsAudioFormat* format)
{
    static constexpr int rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                    22050, 16000, 12000, 11025, 8000,  7350};
    // An ADTS header has at least 7 bytes and begins with twelve set bits.
    if (frame.size() < 7 || quint8(frame[0]) != 0xFF || (quint8(frame[1]) & 0xF0) != 0xF0)
        return false;
    // For example, bytes 2 and 3 of 0x4C and 0x80 give index 3, so 48000 Hz, with 2 channels and
    // object type 2.
    const int index = (quint8(frame[2]) >> 2) & 0x0F;
    // The table has 13 rates; indexes 13 to 15 would read past its end.
    if (index >= 13)
        return false;
    format->sampleRate = rates[index];
    format->channels = ((quint8(frame[2]) & 0x01) << 2) | (quint8(frame[3]) >> 6);
    format->audioObjectType = ((quint8(frame[2]) >> 6) & 0x03) + 1;
    return format->isValid();
}
} // namespace

MediaMixer::MediaMixer()
    : m_video(std::make_unique<VideoEncoderUnit>(this)), m_mic(std::make_unique<AudioEncoderUnit>(0, this)),
      m_system(std::make_unique<AudioEncoderUnit>(1, this))
{
}

MediaMixer::~MediaMixer()
{
    stopEncoding();
    // The units go first: their queues may still call back.
    m_video.reset();
    m_mic.reset();
    m_system.reset();
}

void MediaMixer::setVideoSettings(const VideoEncoderSettings& settings)
{
    m_video->setSettings(settings);
}

void MediaMixer::startEncoding(TSFileWriter* writer)
{
    bool expected = false;
    if (!m_encoding.compare_exchange_strong(expected, true))
        return;
    {
        QMutexLocker locker(&m_outputLock);
        // A null writer keeps the output already set, such as a test's muxer.
        if (writer)
            m_output = writer;
        if (m_output) {
            // Without video settings the muxer is told a size of 0 by 0.
            const auto settings = m_video->settings();
            m_output->setVideoFormat(
                TsVideoFormat{settings ? settings->width : 0, settings ? settings->height : 0});
        }
    }
    m_video->startRunning();
    m_mic->startRunning();
    m_system->startRunning();
}

void MediaMixer::stopEncoding()
{
    bool expected = true;
    if (!m_encoding.compare_exchange_strong(expected, false))
        return;
    // The units stop before the lock is taken: their last samples come back through
    // encoderDidOutput, which needs the same lock.
    m_video->stopRunning();
    m_mic->stopRunning();
    m_system->stopRunning();
    QMutexLocker locker(&m_outputLock);
    m_output = nullptr;
}

void MediaMixer::appendVideo(const SampleBuffer& buffer)
{
    m_video->appendSampleBuffer(buffer);
}

void MediaMixer::appendAudio(int track, const SampleBuffer& buffer)
{
    audioUnit(track).appendSampleBuffer(buffer);
}

void MediaMixer::setOutputForTesting(MpegTsMuxer* muxer)
{
    QMutexLocker locker(&m_outputLock);
    m_output = muxer;
}

void MediaMixer::encoderDidOutput(const EncodedSample& sample)
{
    QMutexLocker locker(&m_outputLock);
    if (!m_output)
        return;
    TsSample ts{sample.data, sample.presentationTime, sample.decodeTime, sample.isKeyFrame};
    if (sample.media == EncodedSample::Media::Video) {
        m_output->appendVideo(ts);
        return;
    }
    // Keeps the index within the two-element array, whatever the track number.
    const int track = sample.track == 0 ? 0 : 1;
    // The format is told once per track, before its first sample. A frame with an unreadable
    // header is dropped and the next one tried. Stopping does not reset the flag.
    if (!m_audioFormatSet[track].load()) {
        TsAudioFormat format;
        if (!adtsFormat(sample.data, &format))
            return;
        m_output->setAudioFormat(audioStream(track), format);
        m_audioFormatSet[track] = true;
    }
    m_output->appendAudio(audioStream(track), ts);
}

void MediaMixer::encoderDidFail(EncodedSample::Media media, int track, const QString& description)
{
    Q_UNUSED(track);
    QMutexLocker locker(&m_outputLock);
    // Errors arriving with no output set still reach the log directly.
    if (!m_output) {
        Log::info((media == EncodedSample::Media::Video ? QStringLiteral("[tsw] video error: ")
                                                        : QStringLiteral("[tsw] audio error: ")) +
                  description);
        return;
    }
    if (media == EncodedSample::Media::Video)
        m_output->videoEncoderDidFail(description);
    else
        m_output->audioEncoderDidFail(description);
}
