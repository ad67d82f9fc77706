/*
 * Builds blocks of PCM audio whose size follows from their format: one byte buffer when
 * interleaved, one per channel when planar. The capacity is fixed at construction and the frame
 * length moves freely below it, so byte and sample counts follow the length, not the allocation.
 * Interleaved input is copied in and split per channel when the format asks for it.
 */
#include "recordings/PcmBuffer.h"

#include <algorithm>
#include <cstring>

PcmFormat PcmFormat::float32(double rate, int channels, bool interleaved)
{
    return PcmFormat{PcmSampleType::Float32, rate, channels, interleaved, 4};
}

PcmFormat PcmFormat::int16(double rate, int channels, bool interleaved)
{
    return PcmFormat{PcmSampleType::Int16, rate, channels, interleaved, 2};
}

QString PcmFormat::description() const
{
    const char* type = sampleType == PcmSampleType::Float32 ? "float32"
                       : sampleType == PcmSampleType::Int16 ? "s16"
                                                            : "other";
    return QStringLiteral("%1 Hz, %2 ch, %3, %4")
        .arg(sampleRate)
        .arg(channels)
        .arg(QLatin1String(type), interleaved ? QStringLiteral("interleaved") : QStringLiteral("planar"));
}

PcmBuffer::PcmBuffer(const PcmFormat& format, qsizetype frameCapacity)
    : m_format(format), m_capacity(std::max<qsizetype>(0, frameCapacity))
{
    // Interleaved stereo float32 with 1024 frames gets one buffer of 8192 bytes, planar two of
    // 4096. Negative sizes count as zero.
    const int buffers = std::max(0, format.bufferCount());
    m_buffers.resize(buffers);
    for (auto& buffer : m_buffers)
        buffer.assign(static_cast<size_t>(m_capacity * std::max(0, format.bytesPerFrameInBuffer())), 0);
}

PcmBuffer PcmBuffer::fromInterleaved(const PcmFormat& format, const void* data, qsizetype frames)
{
    PcmBuffer buffer(format, frames);
    buffer.setFrameLength(frames);
    // Without data the block keeps its zeros but still reports the requested length, so it plays
    // as silence.
    if (!data || frames <= 0 || format.channels <= 0)
        return buffer;
    const auto* source = static_cast<const std::uint8_t*>(data);
    if (format.interleaved) {
        std::memcpy(buffer.data(0), source, static_cast<size_t>(buffer.bytesInBuffer()));
        return buffer;
    }
    const int sampleBytes = format.bytesPerSample;
    const int frameBytes = sampleBytes * format.channels;
    for (int channel = 0; channel < format.channels; ++channel) {
        std::uint8_t* target = buffer.data(channel);
        // Planar stereo s16: frame 3 of channel 1 is read at byte 3 * 4 + 1 * 2 = 14 and written
        // at byte 6.
        for (qsizetype frame = 0; frame < frames; ++frame)
            std::memcpy(target + frame * sampleBytes, source + frame * frameBytes + channel * sampleBytes,
                        static_cast<size_t>(sampleBytes));
    }
    return buffer;
}

void PcmBuffer::setFrameLength(qsizetype frames)
{
    m_frameLength = std::clamp<qsizetype>(frames, 0, m_capacity);
}

float* PcmBuffer::floatChannel(int channel)
{
    // Interleaved samples have no contiguous run per channel to point at.
    if (m_format.sampleType != PcmSampleType::Float32 || m_format.interleaved || channel < 0 ||
        channel >= bufferCount())
        return nullptr;
    return reinterpret_cast<float*>(m_buffers[channel].data());
}

const float* PcmBuffer::floatChannel(int channel) const
{
    return const_cast<PcmBuffer*>(this)->floatChannel(channel);
}

void PcmBuffer::zero()
{
    for (auto& buffer : m_buffers)
        std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
}
