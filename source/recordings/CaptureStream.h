#pragma once

#include "foundation/PlatformError.h"
#include "recordings/SampleBuffer.h"
#include "recordings/ShareableContent.h"

#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class SerialQueue;
struct AudioChunk;

// A sample buffer holding a copy of a record stream's chunk, with its time.
SampleBuffer sampleBufferFromChunk(const AudioChunk& chunk, SampleType type);

// How a stream captures: the output size, the part of the display in pixels
// (top-left origin, display coordinates; empty for the whole display), the
// cursor, the frame interval and the sound sources.
struct StreamConfiguration
{
    int width = 2;
    int height = 2;
    QRect sourceRect;
    bool showsCursor = true;
    int frameRate = 15;
    bool capturesAudio = false;
    bool excludesCurrentProcessAudio = true;
    bool captureMicrophone = false;
    QString microphoneCaptureDeviceID;
};

class CaptureStream;

// Receives what a stream delivers, on the queue given when the output was added.
class CaptureStreamOutput
{
public:
    virtual ~CaptureStreamOutput() = default;
    virtual void streamDidOutputSampleBuffer(CaptureStream* stream, const SampleBuffer& buffer,
                                             SampleType type) = 0;
    // The stream stopped by itself (or was stopped after a failure).
    virtual void streamDidStopWithError(CaptureStream* stream, const std::optional<PlatformError>& error) = 0;
};

// A capture stream: frames of a display and, when asked, the computer's sound,
// delivered on one serial queue. Completions run on a thread of the stream.
class CaptureStream
{
public:
    using Completion = std::function<void(std::optional<PlatformError>)>;
    virtual ~CaptureStream() = default;

    // The output that receives the kind of buffer on the queue; false with the
    // reason when the stream cannot give that kind.
    virtual bool addStreamOutput(SampleType type, SerialQueue* queue, QString* error) = 0;
    virtual void startCapture(Completion completion) = 0;
    // Ends delivery; after the completion no buffer is queued any more.
    virtual void stopCapture(Completion completion) = 0;
    virtual void updateContentFilter(const ContentFilter& filter, Completion completion) = 0;
    virtual void updateConfiguration(const StreamConfiguration& configuration, Completion completion) = 0;

    // Makes the streams; tests put a scripted one in its place.
    using Factory = std::function<std::shared_ptr<CaptureStream>(
        const ContentFilter&, const StreamConfiguration&, std::weak_ptr<CaptureStreamOutput>)>;
    static std::shared_ptr<CaptureStream> make(const ContentFilter& filter,
                                               const StreamConfiguration& configuration,
                                               std::weak_ptr<CaptureStreamOutput> output);
    // An empty factory puts back the session's own stream (PipeWire on Wayland, X11 otherwise).
    static void setFactoryForTesting(Factory factory);
};
