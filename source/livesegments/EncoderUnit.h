#pragma once

#include "EncodedSample.h"
#include "SampleBuffer.h"

#include <QString>

#include <atomic>
#include <memory>

class SerialQueue;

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

    EncoderOutput* const m_output;
    // Queue only.
    bool m_encoding = false;
    bool m_openFailed = false;

private:
    const QString m_name;
    std::unique_ptr<SerialQueue> m_queue;
    std::atomic<bool> m_running{false};
};
