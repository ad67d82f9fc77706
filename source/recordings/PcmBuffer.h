#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// The sample type of PCM audio; Other stands for anything the recording code
// does not read itself.
enum class PcmSampleType
{
    Float32,
    Int16,
    Other
};

// The layout of PCM audio: sample type, rate, channels and whether the channels
// are interleaved in one buffer or kept in one buffer each.
struct PcmFormat
{
    PcmSampleType sampleType = PcmSampleType::Float32;
    double sampleRate = 0;
    int channels = 0;
    bool interleaved = false;
    int bytesPerSample = 4; // 4 for Float32, 2 for Int16

    static PcmFormat float32(double rate, int channels, bool interleaved = false);
    static PcmFormat int16(double rate, int channels, bool interleaved = true);

    int bufferCount() const { return interleaved ? 1 : channels; }
    // Bytes of one frame in one buffer.
    int bytesPerFrameInBuffer() const { return interleaved ? bytesPerSample * channels : bytesPerSample; }
    // "<rate> Hz, <channels> ch, float32|s16|other, interleaved|planar"
    QString description() const;
    bool operator==(const PcmFormat& other) const = default;
};

// A block of PCM audio that owns its samples: one buffer when interleaved,
// one per channel otherwise, each sized for the capacity in frames.
class PcmBuffer
{
public:
    PcmBuffer() = default;
    // A buffer of zeros with room for the capacity; its frame length is 0.
    PcmBuffer(const PcmFormat& format, qsizetype frameCapacity);
    // A copy of interleaved samples in the format (interleaved) or split into
    // channels (not interleaved).
    static PcmBuffer fromInterleaved(const PcmFormat& format, const void* data, qsizetype frames);

    const PcmFormat& format() const { return m_format; }
    qsizetype frameCapacity() const { return m_capacity; }
    qsizetype frameLength() const { return m_frameLength; }
    // Clamped to the capacity.
    void setFrameLength(qsizetype frames);
    // Samples across all channels: frame length × channels.
    qsizetype sampleCount() const { return m_frameLength * m_format.channels; }

    int bufferCount() const { return static_cast<int>(m_buffers.size()); }
    std::uint8_t* data(int buffer) { return m_buffers[buffer].data(); }
    const std::uint8_t* data(int buffer) const { return m_buffers[buffer].data(); }
    // Bytes of the frame length in one buffer.
    qsizetype bytesInBuffer() const { return m_frameLength * m_format.bytesPerFrameInBuffer(); }
    // The samples of one channel of a planar float buffer; nullptr otherwise.
    float* floatChannel(int channel);
    const float* floatChannel(int channel) const;

    // Sets every byte of every buffer to zero.
    void zero();

private:
    PcmFormat m_format;
    qsizetype m_capacity = 0;
    qsizetype m_frameLength = 0;
    std::vector<std::vector<std::uint8_t>> m_buffers;
};
