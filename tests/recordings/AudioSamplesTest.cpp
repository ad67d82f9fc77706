/*
 * Checks the steps that recorded samples go through: splitting interleaved audio into channels,
 * averaging stereo into mono, and measuring level and voiced samples. Small buffers with
 * hand-computable values are built by planarFloat() and withRms(), then passed to the code under
 * test. The downmix changes its buffer in place, while the meter adds up over successive buffers
 * until it is reset, so the order of the calls in the meter test matters.
 */
#include "recordings/DownmixToMono.h"
#include "recordings/MicLevelMeter.h"
#include "recordings/PcmBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The first channel sets the number of frames; no other channel may be longer, or the copy would
// run past its space. No channels or empty ones give a buffer of zero frames.
PcmBuffer planarFloat(const std::vector<std::vector<float>>& channels)
{
    const qsizetype frames = channels.empty() ? 0 : qsizetype(channels[0].size());
    PcmBuffer buffer(PcmFormat::float32(48000, int(channels.size()), false), frames);
    buffer.setFrameLength(frames);
    for (size_t channel = 0; channel < channels.size(); ++channel)
        std::copy(channels[channel].begin(), channels[channel].end(), buffer.floatChannel(int(channel)));
    return buffer;
}

TEST(PcmBufferTest, SplitsInterleavedSamplesIntoChannels)
{
    // Six values for two channels make three frames, and it is the frame count that
    // fromInterleaved() takes.
    const std::vector<qint16> interleaved = {1, -1, 2, -2, 3, -3};
    const PcmBuffer planar =
        PcmBuffer::fromInterleaved(PcmFormat::int16(44100, 2, false), interleaved.data(), 3);
    ASSERT_EQ(planar.bufferCount(), 2);
    EXPECT_EQ(planar.frameLength(), 3);
    EXPECT_EQ(planar.sampleCount(), 6);
    const auto* left = reinterpret_cast<const qint16*>(planar.data(0));
    const auto* right = reinterpret_cast<const qint16*>(planar.data(1));
    EXPECT_EQ(std::vector<qint16>(left, left + 3), (std::vector<qint16>{1, 2, 3}));
    EXPECT_EQ(std::vector<qint16>(right, right + 3), (std::vector<qint16>{-1, -2, -3}));

    const PcmBuffer same =
        PcmBuffer::fromInterleaved(PcmFormat::int16(44100, 2, true), interleaved.data(), 3);
    ASSERT_EQ(same.bufferCount(), 1);
    // 3 frames x 2 channels x 2 bytes, all in the single buffer.
    EXPECT_EQ(same.bytesInBuffer(), 12);
    EXPECT_EQ(std::memcmp(same.data(0), interleaved.data(), 12), 0);
}

TEST(DownmixToMonoTest, AveragesOnlyPlanarFloatStereo)
{
    PcmBuffer stereo = planarFloat({{1.0f, 0.5f, -1.0f}, {0.0f, 0.5f, 1.0f}});
    downmixToMono(stereo);
    for (int channel = 0; channel < 2; ++channel) {
        const float* samples = stereo.floatChannel(channel);
        // (1 + 0) / 2 = 0.5, (0.5 + 0.5) / 2 = 0.5 and (-1 + 1) / 2 = 0. The buffer keeps two
        // channels, both holding the average. These values are exact in binary, so they can be
        // compared without a tolerance.
        EXPECT_EQ(std::vector<float>(samples, samples + 3), (std::vector<float>{0.5f, 0.5f, 0.0f}));
    }

    // Anything else is left as it is.
    struct Case
    {
        const char* name;
        PcmBuffer buffer;
    };
    // A loud first channel beside silent ones would fall from 1 to 0.5 if it were averaged by
    // mistake, so the change would show.
    const std::vector<float> left = {1.0f, 0.0f};
    std::vector<Case> untouched;
    untouched.push_back({"mono", planarFloat({left})});
    untouched.push_back({"three channels", planarFloat({left, {0, 0}, {0, 0}})});
    untouched.push_back({"no frames", planarFloat({{}, {}})});
    const std::vector<float> interleaved = {1.0f, 0.0f, 0.0f, 0.0f};
    untouched.push_back({"interleaved", PcmBuffer::fromInterleaved(PcmFormat::float32(48000, 2, true),
                                                                   interleaved.data(), 2)});
    const std::vector<qint16> integers = {1000, 0, 0, 0};
    untouched.push_back(
        {"16-bit", PcmBuffer::fromInterleaved(PcmFormat::int16(48000, 2, false), integers.data(), 2)});
    for (Case& c : untouched) {
        SCOPED_TRACE(c.name);
        // This copy has to keep the old samples while the downmix works on c.buffer.
        const PcmBuffer before = c.buffer;
        downmixToMono(c.buffer);
        const auto bytes = size_t(before.bytesInBuffer());
        // The case without frames has no bytes to compare, so its data pointers are not touched.
        for (int index = 0; index < c.buffer.bufferCount() && bytes > 0; ++index)
            EXPECT_EQ(std::memcmp(c.buffer.data(index), before.data(index), bytes), 0);
    }
}

// A mono buffer of 64 samples whose RMS is the given value (one sample set).
PcmBuffer withRms(double rms, PcmSampleType type)
{
    if (type == PcmSampleType::Int16) {
        std::vector<qint16> samples(64, 0);
        // One sample s among 64 gives an RMS of s / 8, hence the factor 8; 0.0031 becomes 813. The
        // RMS must stay below 0.125, since 0.125 x 8 x 32768 = 32768 no longer fits in 16 bits.
        samples[0] = qint16(std::lround(rms * 8 * 32768));
        return PcmBuffer::fromInterleaved(PcmFormat::int16(44100, 1, true), samples.data(), 64);
    }
    std::vector<float> samples(64, 0.0f);
    samples[0] = float(rms * 8);
    PcmFormat format = PcmFormat::float32(44100, 1, true);
    // With Other the samples stay floats under a type that the meter passes over.
    format.sampleType = type;
    return PcmBuffer::fromInterleaved(format, samples.data(), 64);
}

TEST(MicLevelMeterTest, RaisesThePeakAndCountsOnlyVoicedBuffers)
{
    MicLevelMeter meter;
    // Planar stereo at RMS 0.5: voiced, every sample counts.
    meter.process(planarFloat({{0.5f, -0.5f}, {0.5f, -0.5f}}));
    // Four samples of 0.25 squared add up to 1.0, and the root of 1.0 / 4 is 0.5.
    MicLevelMeter::Reading reading = meter.reading();
    EXPECT_DOUBLE_EQ(reading.peak, 0.5);
    EXPECT_EQ(reading.voicedSamples, 4);
    EXPECT_DOUBLE_EQ(reading.sumOfSquares, 1.0);
    EXPECT_DOUBLE_EQ(reading.voicedRms(), 0.5);

    struct Case
    {
        double rms;
        PcmSampleType type;
        bool voiced;
    };
    // The limit for voice lies between 0.0031 and 0.0032.
    for (const Case& c :
         {Case{0.0031, PcmSampleType::Float32, false}, Case{0.0032, PcmSampleType::Float32, true},
          Case{0.0031, PcmSampleType::Int16, false}, Case{0.0033, PcmSampleType::Int16, true},
          Case{0.1, PcmSampleType::Other, false}}) {
        SCOPED_TRACE(c.rms);
        // The meter keeps counting, so each case looks at the increase. A voiced buffer counts
        // with all 64 samples, the silent ones included.
        const qint64 before = meter.reading().voicedSamples;
        meter.process(withRms(c.rms, c.type));
        EXPECT_EQ(meter.reading().voicedSamples - before, c.voiced ? 64 : 0);
    }
    // None of those was louder than 0.5 at its peak (the ignored one was 0.8).
    EXPECT_DOUBLE_EQ(meter.reading().peak, 0.5);
    // The set sample is 24576. Divided by 32768 it is exactly 0.75, by 32767 about 0.75002; the
    // tolerance accepts both.
    meter.process(withRms(0.75 / 8, PcmSampleType::Int16));
    EXPECT_NEAR(meter.reading().peak, 0.75, 1e-4);

    meter.reset();
    EXPECT_EQ(meter.reading().peak, 0);
    EXPECT_EQ(meter.reading().voicedSamples, 0);
    // With no samples counted the RMS must be 0, not the result of dividing zero by zero.
    EXPECT_EQ(meter.reading().voicedRms(), 0);
}

} // namespace
