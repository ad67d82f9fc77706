#include "EncoderUnit.h"

#include "Dispatch.h"
#include "Log.h"

EncoderUnit::EncoderUnit(EncoderOutput* output, const QString& queueName, QString name)
    : m_output(output), m_name(std::move(name)), m_queue(std::make_unique<SerialQueue>(queueName))
{
}

EncoderUnit::~EncoderUnit() = default;

void EncoderUnit::finish()
{
    m_running = false;
    m_queue->waitForDone(30000);
    closeEncoder(false);
}

void EncoderUnit::appendSampleBuffer(const SampleBuffer& buffer)
{
    if (!m_running.load())
        return;
    m_queue->async([this, buffer] {
        if (m_encoding)
            encode(buffer);
    });
}

void EncoderUnit::startRunning()
{
    m_running = true;
    m_queue->async([this] {
        m_openFailed = false;
        m_encoding = true;
    });
}

void EncoderUnit::stopRunning()
{
    m_running = false;
    // The buffers queued before are encoded; then the encoder gives its last
    // packets and closes.
    if (!m_queue->sync(
            [this] {
                m_encoding = false;
                closeEncoder(true);
            },
            30000))
        Log::error(QStringLiteral("[tsw] the %1 did not stop in time").arg(m_name));
}

bool EncoderUnit::waitUntilIdle(int timeoutMs)
{
    return m_queue->waitForDone(timeoutMs);
}
