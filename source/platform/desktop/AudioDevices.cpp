#include "AudioDevices.h"

AudioDevices::Snapshot AudioDevices::query(int)
{
    return {};
}
QList<CaptureDevice> AudioDevices::microphones(int timeoutMs)
{
    return query(timeoutMs).microphones;
}
std::optional<CaptureDevice> AudioDevices::microphone(const QString&, int)
{
    return std::nullopt;
}
std::optional<CaptureDevice> AudioDevices::defaultMicrophone(int)
{
    return std::nullopt;
}
QString AudioDevices::defaultSinkMonitor(int timeoutMs)
{
    return query(timeoutMs).defaultSinkMonitor;
}
std::optional<QString> AudioDevices::defaultOutputDeviceName(int)
{
    return std::nullopt;
}
bool AudioDevices::serverAnswers(int timeoutMs)
{
    return query(timeoutMs).serverAnswered;
}
