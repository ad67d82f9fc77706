#pragma once

#include "recordings/SampleBuffer.h"

#include <QVariantMap>

#include <optional>

class RecordSCK;

// What a live recorder receives of the engine's output: the settings of each
// writer input and every buffer the engine has appended. Buffers come on the
// sample queue or the microphone path, settings on the sample queue.
class RecordSCKDelegate
{
public:
    virtual ~RecordSCKDelegate() = default;
    virtual void recordSCKDidReceiveVideoSampleBuffer(RecordSCK* engine, const SampleBuffer& buffer) = 0;
    virtual void recordSCKDidReceiveMicAudioSampleBuffer(RecordSCK* engine, const SampleBuffer& buffer) = 0;
    virtual void recordSCKDidReceiveSystemAudioSampleBuffer(RecordSCK* engine,
                                                            const SampleBuffer& buffer) = 0;
    virtual void recordSCKDidReceiveVideoSettings(RecordSCK* engine,
                                                  const std::optional<QVariantMap>& settings) = 0;
    virtual void recordSCKDidReceiveMicAudioSettings(RecordSCK* engine, const QVariantMap& settings) = 0;
    virtual void recordSCKDidReceiveSystemAudioSettings(RecordSCK* engine, const QVariantMap& settings) = 0;
};
