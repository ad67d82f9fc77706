/*
 * Scales 32-bit BGR frames to 4:2:0 and encodes them as H.264 with libx264 through FFmpeg.
 * encode() checks a frame, has openEncoder() open or reopen the codec for the current settings,
 * scales into one reused frame and sends it; finished packets come back through takePacket() and
 * go to the output. Settings may be changed under their own lock and are compared at each frame.
 * Key frames are placed by presentation time, with m_lastKeyPtsUs shared between encode() and
 * takePacket().
 */
#include "livesegments/VideoEncoderUnit.h"

#include "platform/Log.h"

#include <QMutexLocker>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cmath>

namespace {
// The codec counts time in microseconds, so a pts is a plain microsecond value: 1.5 s is 1500000.
constexpr AVRational Microseconds{1, 1000000};
const QString TakeFailure = QStringLiteral("cannot take an encoded frame");

} // namespace

QString VideoEncoderSettings::description() const
{
    return QStringLiteral("%1x%2, %3 bit/s, key frame every %4 s, %5 fps, reordering %6")
        .arg(width)
        .arg(height)
        .arg(averageBitRate)
        .arg(maxKeyFrameIntervalDuration)
        .arg(expectedFrameRate)
        .arg(allowFrameReordering ? QStringLiteral("on") : QStringLiteral("off"));
}

VideoEncoderUnit::VideoEncoderUnit(EncoderOutput* output)
    : EncoderUnit(output, QStringLiteral("com.kivra.livesegments.video"), QStringLiteral("video encoder"))
{
}

VideoEncoderUnit::~VideoEncoderUnit()
{
    // Finishing comes before the scaler is freed, because encode() scales with it.
    // sws_freeContext() accepts null, so a unit that never got a frame needs no special case.
    finish();
    sws_freeContext(m_scaler);
}

void VideoEncoderUnit::setSettings(const VideoEncoderSettings& settings)
{
    // This only stores the values. An open encoder keeps its old ones until the next frame, when
    // openEncoder() sees the difference and reopens.
    QMutexLocker locker(&m_settingsLock);
    m_settings = settings;
}

std::optional<VideoEncoderSettings> VideoEncoderUnit::settings() const
{
    QMutexLocker locker(&m_settingsLock);
    return m_settings;
}

void VideoEncoderUnit::reportError(const QString& description)
{
    if (m_output)
        m_output->encoderDidFail(EncodedSample::Media::Video, 0, description);
}

bool VideoEncoderUnit::openEncoder(int sourceWidth, int sourceHeight)
{
    const std::optional<VideoEncoderSettings> wanted = settings();
    VideoEncoderSettings settings = wanted.value_or(VideoEncoderSettings{});
    // Without a full size in the settings the source's size is used, so a change of the source's
    // size then reopens the encoder too.
    if (settings.width <= 0 || settings.height <= 0) {
        settings.width = sourceWidth;
        settings.height = sourceHeight;
    }
    // 4:2:0 needs even sizes.
    settings.width = std::max(2, settings.width & ~1);
    // Clearing the lowest bit rounds down: 767 becomes 766. A size of 1 would become 0, which the
    // lower bound lifts to 2.
    settings.height = std::max(2, settings.height & ~1);
    // The comparison comes after the size is filled in and rounded, because m_openSettings holds
    // the adjusted values; comparing the raw settings could reopen the codec at every frame.
    if (m_codec && m_openSettings == settings)
        return true;
    closeEncoder(true);
    // Set by a failed open below, so that later frames are turned away without reporting the same
    // failure again.
    if (m_openFailed)
        return false;

    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        m_openFailed = true;
        reportError(QStringLiteral("no H.264 encoder"));
        Log::info(QStringLiteral("[vt] session is nil: %1").arg(AVERROR_ENCODER_NOT_FOUND));
        return false;
    }
    m_codec = avcodec_alloc_context3(codec);
    // At least 1, as the value is the numerator of the frame rate and a factor of gop_size. With
    // 30 fps and a 2 s interval gop_size is 2 * 30 * 4 = 240 frames, while encode() already forces
    // a key frame after 2 s, about 60 frames.
    const int fps = std::max(1, settings.expectedFrameRate);
    m_codec->width = settings.width;
    m_codec->height = settings.height;
    m_codec->pix_fmt = AV_PIX_FMT_YUV420P;
    m_codec->time_base = Microseconds;
    m_codec->framerate = AVRational{fps, 1};
    m_codec->bit_rate = settings.averageBitRate;
    // Key frames come by time (below); the frame count is only a backstop.
    m_codec->gop_size = int(std::ceil(settings.maxKeyFrameIntervalDuration * fps)) * 4;
    m_codec->max_b_frames = settings.allowFrameReordering ? 2 : 0;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "profile", "high", 0);
    av_dict_set(&options, "preset", "veryfast", 0);
    av_dict_set(&options, "tune", "zerolatency", 0);
    // Makes each forced key frame an IDR frame, which later frames cannot refer back across, so a
    // segment that starts with it can be decoded by itself.
    av_dict_set(&options, "forced-idr", "1", 0);
    // Access unit delimiters for the transport stream; no key frames on
    // scene cuts, so segments are cut at the regular key frames only.
    av_dict_set(&options, "x264-params", "aud=1:scenecut=0", 0);
    const int status = avcodec_open2(m_codec, codec, &options);
    // avcodec_open2() leaves the options it did not use in the dictionary, so it is freed on
    // success and on failure.
    av_dict_free(&options);
    if (status < 0) {
        // This also sets m_codec to null, so closeEncoder() does not take the failed context for
        // an open one.
        avcodec_free_context(&m_codec);
        m_openFailed = true;
        reportError(QStringLiteral("cannot open the H.264 encoder: %1").arg(avErrorText(status)));
        Log::info(QStringLiteral("[vt] session is nil: %1").arg(status));
        return false;
    }
    m_frame = av_frame_alloc();
    m_frame->format = AV_PIX_FMT_YUV420P;
    m_frame->width = settings.width;
    m_frame->height = settings.height;
    av_frame_get_buffer(m_frame, 0);
    m_packet = av_packet_alloc();
    m_openSettings = settings;
    // With no last key time the first frame is forced to be a key frame, and with no frames sent
    // its time is accepted whatever it is, even if it is earlier than those of the previous
    // encoder.
    m_lastKeyPtsUs.reset();
    m_framesSent = 0;
    Log::info(QStringLiteral("[khls] video encoder: ") + settings.description());
    return true;
}

void VideoEncoderUnit::closeEncoder(bool drain)
{
    if (!m_codec)
        return;
    closeCodec(drain, TakeFailure);
    m_openSettings.reset();
}

void VideoEncoderUnit::encode(const SampleBuffer& buffer)
{
    // The product is computed in qsizetype so that large frames do not overflow int. A stride of
    // 7680 and 1080 rows need 8294400 bytes; a shorter buffer would be read past its end by the
    // scaler.
    if (!buffer.pixels || buffer.width <= 0 || buffer.height <= 0 || buffer.stride <= 0 ||
        buffer.pixels->size() < qsizetype(buffer.stride) * buffer.height)
        return;
    if (!openEncoder(buffer.width, buffer.height))
        return;
    const qint64 ptsUs = buffer.presentationTime.microseconds();
    // The encoder takes strictly rising times only.
    if (m_framesSent > 0 && ptsUs <= m_lastPtsUs)
        return;
    // The cached context is reused while sizes and formats stay the same, and replaced when they
    // change.
    m_scaler =
        sws_getCachedContext(m_scaler, buffer.width, buffer.height, AV_PIX_FMT_BGR0, m_codec->width,
                             m_codec->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    // The encoder may still hold a reference to the previous picture's data. In that case the
    // frame gets a new buffer, so scaling does not overwrite a picture waiting to be encoded.
    if (!m_scaler || av_frame_make_writable(m_frame) < 0)
        return;
    const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(buffer.pixels->constData())};
    const int sourceStride[1] = {buffer.stride};
    sws_scale(m_scaler, source, sourceStride, 0, buffer.height, m_frame->data, m_frame->linesize);
    m_frame->pts = ptsUs;
    const qint64 keyIntervalUs = qint64(m_openSettings->maxKeyFrameIntervalDuration * 1000000);
    // With a 2 s interval and a key frame at 0, a frame at 1966667 is left to the encoder and one
    // at 2000000 is forced.
    const bool forceKey = !m_lastKeyPtsUs || ptsUs - *m_lastKeyPtsUs >= keyIntervalUs;
    // The frame object is reused, so the type has to be set back to NONE or every frame after a
    // forced one would be forced as well.
    m_frame->pict_type = forceKey ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (forceKey)
        m_lastKeyPtsUs = ptsUs;
    const int status = avcodec_send_frame(m_codec, m_frame);
    if (status < 0) {
        reportError(QStringLiteral("cannot encode a frame: %1").arg(avErrorText(status)));
        return;
    }
    // Recorded only once the codec has taken the frame, so a refused frame does not block a later
    // one with the same time.
    m_lastPtsUs = ptsUs;
    ++m_framesSent;
    receivePackets(TakeFailure);
}

void VideoEncoderUnit::takePacket(const AVPacket& packet)
{
    EncodedSample sample;
    sample.media = EncodedSample::Media::Video;
    // This constructor copies the bytes, so the sample stays valid after the packet is reused or
    // freed.
    sample.data = QByteArray(reinterpret_cast<const char*>(packet.data), packet.size);
    sample.presentationTime = MediaTime::fromMicroseconds(packet.pts);
    // A packet without a decode time is given its presentation time; with reordering the two can
    // differ.
    sample.decodeTime = MediaTime::fromMicroseconds(packet.dts == AV_NOPTS_VALUE ? packet.pts : packet.dts);
    // Below, the later of the two key times is kept: if a key frame at 4 s was already forced when
    // the packet of the one at 2 s arrives, the interval still counts from 4 s.
    sample.isKeyFrame = (packet.flags & AV_PKT_FLAG_KEY) != 0;
    // A key frame the encoder chose itself also restarts the interval.
    if (sample.isKeyFrame)
        m_lastKeyPtsUs = std::max<qint64>(m_lastKeyPtsUs.value_or(packet.pts), packet.pts);
    if (m_output)
        m_output->encoderDidOutput(sample);
}
