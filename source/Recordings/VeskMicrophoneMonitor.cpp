/*
 * Gives out a shared monitor whose start, stop and device calls do nothing; only
 * setAudioDetected() changes its state.
 */
#include "VeskMicrophoneMonitor.h"

#include "AudioRecordStream.h"

struct VeskMicrophoneMonitor::Output
{
};

int VeskMicrophoneMonitor::levelBand(float)
{
    return -1;
}
VeskMicrophoneMonitor& VeskMicrophoneMonitor::shared()
{
    // Created on the first call and never deleted, so it remains usable while other static objects
    // are destroyed at exit.
    static VeskMicrophoneMonitor* monitor = new VeskMicrophoneMonitor;
    return *monitor;
}
VeskMicrophoneMonitor::VeskMicrophoneMonitor(QObject* parent) : QObject(parent) {}
VeskMicrophoneMonitor::~VeskMicrophoneMonitor() = default;
void VeskMicrophoneMonitor::setAudioInputDevice(const CaptureDevice&) {}
void VeskMicrophoneMonitor::startMonitoring() {}
void VeskMicrophoneMonitor::stopMonitoring() {}
void VeskMicrophoneMonitor::readMonitor() {}
void VeskMicrophoneMonitor::setAudioDetected(bool detected)
{
    m_audioDetected = detected;
}
QString VeskMicrophoneMonitor::monitoredSource() const
{
    return {};
}
void VeskMicrophoneMonitor::attachOutput() {}
