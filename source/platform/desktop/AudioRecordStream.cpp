#include "AudioRecordStream.h"

struct PulseStreamState
{
};

QString AudioStreamFormat::description() const
{
    return QStringLiteral("%1 Hz, %2 ch, %3")
        .arg(sampleRate)
        .arg(channels)
        .arg(sample == Sample::Float32 ? QStringLiteral("float32") : QStringLiteral("s16"));
}

AudioRecordStream::AudioRecordStream(const QString& sourceName, const AudioStreamFormat&, int)
    : m_sourceName(sourceName), m_state(std::make_unique<PulseStreamState>())
{
}
AudioRecordStream::~AudioRecordStream() = default;
AudioStreamFormat AudioRecordStream::inputFormat() const
{
    return {};
}
bool AudioRecordStream::waitUntilReady(int)
{
    return false;
}
bool AudioRecordStream::installTap(Tap)
{
    return false;
}
void AudioRecordStream::removeTap() {}
bool AudioRecordStream::start(QString*, int)
{
    return false;
}
void AudioRecordStream::stop() {}
bool AudioRecordStream::isRunning() const
{
    return false;
}
bool AudioRecordStream::hasFailed() const
{
    return true;
}
QString AudioRecordStream::errorString() const
{
    return {};
}
void AudioRecordStream::setFailureHandler(FailureHandler) {}
void AudioRecordStream::retire(std::shared_ptr<AudioRecordStream>) {}
void AudioRecordStream::installTapWhenReady(const std::shared_ptr<AudioRecordStream>&, Tap, QObject*,
                                            std::function<void(bool, int)>)
{
}
