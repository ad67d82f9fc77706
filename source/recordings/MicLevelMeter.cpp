/*
 * Reduces sound buffers to a highest peak and the energy of the voiced ones. Each buffer is
 * measured into locals before the lock is taken, so the lock is held only for the merge, and a
 * reading copies all three totals under that lock, so they belong together.
 */
#include "recordings/MicLevelMeter.h"

#include "recordings/PcmBuffer.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <cstring>

double MicLevelMeter::Reading::voicedRms() const
{
    return voicedSamples > 0 ? std::sqrt(sumOfSquares / static_cast<double>(voicedSamples)) : 0.0;
}

namespace {

template <typename Read>
void measure(const PcmBuffer& buffer, Read read, double& peak, double& sumOfSquares, qint64& samples)
{
    const PcmFormat& format = buffer.format();
    // An interleaved buffer holds the samples of all channels in one run, a planar one a single
    // channel, hence the frame count.
    const qsizetype perBuffer = format.interleaved ? buffer.sampleCount() : buffer.frameLength();
    for (int index = 0; index < buffer.bufferCount(); ++index) {
        const std::uint8_t* data = buffer.data(index);
        for (qsizetype sample = 0; sample < perBuffer; ++sample) {
            const double value = read(data + sample * format.bytesPerSample);
            peak = std::max(peak, std::fabs(value));
            sumOfSquares += value * value;
            ++samples;
        }
    }
}

} // namespace

void MicLevelMeter::process(const PcmBuffer& buffer)
{
    double peak = 0;
    double sumOfSquares = 0;
    qint64 samples = 0;
    switch (buffer.format().sampleType) {
    case PcmSampleType::Float32:
        measure(
            buffer,
            [](const std::uint8_t* at) {
                float value;
                std::memcpy(&value, at, sizeof value);
                return static_cast<double>(value);
            },
            peak, sumOfSquares, samples);
        break;
    case PcmSampleType::Int16:
        measure(
            buffer,
            [](const std::uint8_t* at) {
                qint16 value;
                std::memcpy(&value, at, sizeof value);
                // Brings integers to the float scale: -32768 becomes -1.0 and 16384 becomes 0.5.
                return value / 32768.0;
            },
            peak, sumOfSquares, samples);
        break;
    case PcmSampleType::Other:
        return;
    }
    if (samples == 0)
        return;
    const double rms = std::sqrt(sumOfSquares / static_cast<double>(samples));
    const QMutexLocker locker(&m_lock);
    m_peak = std::max(m_peak, peak);
    // Quiet buffers still count for the peak, but their energy is left out: pauses at an RMS of
    // 0.001 would pull the voiced average down.
    if (rms >= VoicedRmsThreshold) {
        m_sumOfSquares += sumOfSquares;
        m_voicedFrameCount += samples;
    }
}

MicLevelMeter::Reading MicLevelMeter::reading() const
{
    const QMutexLocker locker(&m_lock);
    return Reading{m_peak, m_sumOfSquares, m_voicedFrameCount};
}

void MicLevelMeter::reset()
{
    const QMutexLocker locker(&m_lock);
    m_peak = 0;
    m_sumOfSquares = 0;
    m_voicedFrameCount = 0;
}
