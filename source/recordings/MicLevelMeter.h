#pragma once

#include <QMutex>

class PcmBuffer;

// Measures how loud the microphone was over a recording: the highest sample
// and the energy of the voiced buffers (those whose RMS is at least 0.00316,
// about -50 dBFS). Any thread; its lock is never held while another is taken.
class MicLevelMeter
{
public:
    static constexpr double VoicedRmsThreshold = 0.00316;

    struct Reading
    {
        double peak = 0;          // highest absolute sample, 0..1
        double sumOfSquares = 0;  // over the voiced buffers
        qint64 voicedSamples = 0; // samples of the voiced buffers
        // RMS of the voiced buffers; 0 when none was voiced.
        double voicedRms() const;
    };

    // Float32 and Int16 buffers count; any other buffer is ignored.
    void process(const PcmBuffer& buffer);
    Reading reading() const;
    void reset();

private:
    mutable QMutex m_lock;
    double m_sumOfSquares = 0;
    qint64 m_voicedFrameCount = 0;
    double m_peak = 0;
};
