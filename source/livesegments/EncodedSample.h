#pragma once

#include "recordings/MediaTime.h"

#include <QByteArray>
#include <QString>

// One encoded access unit leaving an encoder of the live recorder: an H.264
// access unit in Annex B form (with its parameter sets in front of every key
// frame) or one AAC frame with its ADTS header. Times are those the capture
// engine gave the samples, in microseconds.
struct EncodedSample
{
    enum class Media
    {
        Video,
        Audio
    };
    Media media = Media::Video;
    // Audio: 0 for the microphone, 1 for system audio.
    int track = 0;
    QByteArray data;
    MediaTime presentationTime;
    MediaTime decodeTime;
    bool isKeyFrame = false;
};

// Where an encoder unit sends its output and its errors; called on the unit's
// own queue.
class EncoderOutput
{
public:
    virtual ~EncoderOutput() = default;
    virtual void encoderDidOutput(const EncodedSample& sample) = 0;
    // media: which kind of encoder failed; description: readable text.
    virtual void encoderDidFail(EncodedSample::Media media, int track, const QString& description) = 0;
};
