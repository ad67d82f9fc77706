/*
 * Replaces both channels of a stereo float buffer with their average, leaving its layout
 * unchanged.
 */
#include "recordings/DownmixToMono.h"

#include "recordings/PcmBuffer.h"

void downmixToMono(PcmBuffer& buffer)
{
    const PcmFormat& format = buffer.format();
    if (format.sampleType != PcmSampleType::Float32 || format.interleaved || format.channels != 2 ||
        buffer.frameLength() < 1)
        return;
    float* left = buffer.floatChannel(0);
    float* right = buffer.floatChannel(1);
    for (qsizetype frame = 0; frame < buffer.frameLength(); ++frame) {
        // Taken before either write, since both inputs are overwritten: 0.8 and 0.2 give 0.5
        // twice.
        const float mean = (left[frame] + right[frame]) * 0.5f;
        left[frame] = mean;
        right[frame] = mean;
    }
}
