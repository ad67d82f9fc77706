/*
 * Makes a sound output only if the system lists at least one output device.
 */
#include "video/ui/VideoAudioOutput.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>

std::unique_ptr<QAudioOutput> VideoAudioOutput::make()
{
    if (QMediaDevices::audioOutputs().isEmpty())
        return nullptr;
    return std::make_unique<QAudioOutput>();
}
