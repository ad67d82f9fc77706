#pragma once

#include "recordings/MicLevelMeter.h"

#include <QString>

// Writes a movie's microphone track mixed into its system-sound track as one
// AAC track (44.1 kHz, 128 kbit/s) of an MP4; the video is copied. The movie's
// first audio track is the microphone, the second the system sound.
class MicrophoneMix
{
public:
    static constexpr double TargetRms = 0.1; // about -20 dBFS
    static constexpr double MaxGain = 8.0;   // about +18 dB
    static constexpr double MaxPeak = 0.9;

    // The microphone's gain from its measured level: the gain that brings the
    // RMS of its voiced buffers to TargetRms, kept within 1..MaxGain and
    // lowered so that the loudest sample stays at or below MaxPeak; never
    // below 1 (a loud microphone is not turned down), 1 when nothing was voiced.
    static double gainFor(const MicLevelMeter::Reading& reading);

    // An error text when the MP4 could not be written (none is left behind then).
    static QString write(const QString& input, const QString& output, double micGain);
};
