#pragma once

#include "livesegments/EncodedSample.h"
#include "recordings/SampleBuffer.h"

#include <QString>

#include <atomic>
#include <memory>

class SerialQueue;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

// What the toolkit's encoder units share: buffers go to the unit's own serial
// queue and are encoded there while the unit runs; stopping encodes what was
// queued before, drains the encoder and closes it (bounded). A subclass's
// destructor calls finish() before its own members go.
class EncoderUnit
{
public:
    virtual ~EncoderUnit();
    EncoderUnit(const EncoderUnit&) = delete;
    EncoderUnit& operator=(const EncoderUnit&) = delete;

    // Queues the buffer and returns at once; dropped while the unit is not
    // running.
    void appendSampleBuffer(const SampleBuffer& buffer);
    void startRunning();
    void stopRunning();
    bool isRunning() const { return m_running.load(); }
    // Waits until every queued buffer is handled; false on time-out.
    bool waitUntilIdle(int timeoutMs = 30000);

protected:
    // name: the unit in the log ("video encoder", "audio encoder 192").
    EncoderUnit(EncoderOutput* output, const QString& queueName, QString name);
    // Stops taking buffers, waits for the queue and closes the encoder
    // without draining it.
    void finish();

    // Queue only.
    virtual void encode(const SampleBuffer& buffer) = 0;
    virtual void closeEncoder(bool drain) = 0;
    // Takes every packet the encoder has ready and hands each to
    // takePacket(); a failure goes to reportError() as "<failure>: <reason>".
    void receivePackets(const QString& failure);
    virtual void takePacket(const AVPacket& packet) = 0;
    virtual void reportError(const QString& description) = 0;
    // Drains the encoder when asked (the packets it still holds go out) and
    // frees the encoder, its frame and its packet.
    void closeCodec(bool drain, const QString& failure);
    // libav's words for an error status.
    static QString avErrorText(int status);

    EncoderOutput* const m_output;
    // Queue only.
    bool m_encoding = false;
    bool m_openFailed = false;
    AVCodecContext* m_codec = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;

private:
    const QString m_name;
    std::unique_ptr<SerialQueue> m_queue;
    std::atomic<bool> m_running{false};
};
