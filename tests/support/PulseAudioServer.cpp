#include "PulseAudioServer.h"

PulseAudioServer::PulseAudioServer() = default;
PulseAudioServer::~PulseAudioServer() = default;
bool PulseAudioServer::start(int)
{
    return false;
}
void PulseAudioServer::stop() {}
bool PulseAudioServer::isRunning() const
{
    return false;
}
QString PulseAudioServer::pactl(const QStringList&, bool* ok, int)
{
    if (ok)
        *ok = false;
    return {};
}
int PulseAudioServer::loadModule(const QString&, const QStringList&)
{
    return -1;
}
bool PulseAudioServer::unloadModule(int)
{
    return false;
}
bool PulseAudioServer::playTone(const QString&, double, double)
{
    return false;
}
void PulseAudioServer::stopTone(const QString&) {}
void PulseAudioServer::stopTones() {}
QProcessEnvironment PulseAudioServer::environment() const
{
    return QProcessEnvironment::systemEnvironment();
}
bool PulseAudioServer::waitUntilReady(int)
{
    return false;
}
