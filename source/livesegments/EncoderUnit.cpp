/*
 * Runs an encoder on its own serial queue and drains libavcodec packets to the subclass. m_running
 * turns buffers away at the caller's side, while m_encoding is changed on the queue, in order with
 * the buffers. A unit has to be started before it takes buffers, and stopping waits for those
 * already queued.
 */
#include "livesegments/EncoderUnit.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
}

EncoderUnit::EncoderUnit(EncoderOutput* output, const QString& queueName, QString name)
    : m_output(output), m_name(std::move(name)), m_queue(std::make_unique<SerialQueue>(queueName))
{
}

EncoderUnit::~EncoderUnit() = default;

void EncoderUnit::finish()
{
    m_running = false;
    m_queue->waitForDone(30000);
    // closeEncoder() is virtual, so this has to run while the subclass still exists.
    closeEncoder(false);
}

void EncoderUnit::appendSampleBuffer(const SampleBuffer& buffer)
{
    if (!m_running.load())
        return;
    m_queue->async([this, buffer] {
        if (m_encoding)
            encode(buffer);
    });
}

void EncoderUnit::startRunning()
{
    m_running = true;
    m_queue->async([this] {
        m_openFailed = false;
        m_encoding = true;
    });
}

void EncoderUnit::stopRunning()
{
    m_running = false;
    // The buffers queued before are encoded; then the encoder gives its last
    // packets and closes.
    if (!m_queue->sync(
            [this] {
                // A buffer that passed the m_running check just before the stop may be queued
                // behind this block; it then finds m_encoding false and is skipped.
                m_encoding = false;
                closeEncoder(true);
            },
            30000))
        Log::error(QStringLiteral("[tsw] the %1 did not stop in time").arg(m_name));
}

bool EncoderUnit::waitUntilIdle(int timeoutMs)
{
    return m_queue->waitForDone(timeoutMs);
}

QString EncoderUnit::avErrorText(int status)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    return QString::fromUtf8(text);
}

void EncoderUnit::receivePackets(const QString& failure)
{
    while (true) {
        const int status = avcodec_receive_packet(m_codec, m_packet);
        // EAGAIN means the encoder needs more input, EOF that it is fully drained; neither is an
        // error.
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
            return;
        if (status < 0) {
            reportError(QStringLiteral("%1: %2").arg(failure, avErrorText(status)));
            return;
        }
        takePacket(*m_packet);
        av_packet_unref(m_packet);
    }
}

void EncoderUnit::closeCodec(bool drain, const QString& failure)
{
    if (!m_codec)
        return;
    // A null frame puts the encoder into draining mode.
    if (drain && avcodec_send_frame(m_codec, nullptr) >= 0)
        receivePackets(failure);
    // This also nulls m_codec, so closing a second time returns at once.
    avcodec_free_context(&m_codec);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
}
