/*
 * Picks the Qt Multimedia backend through the environment and makes sound outputs for it.
 */
#include "video/ui/VideoPlaybackBackend.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QByteArray>
#include <QMediaDevices>
#include <QtGlobal>

void VideoPlaybackBackend::chooseBeforeApplication()
{
    // A variable set to an empty string counts as unset and is overwritten too.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", QByteArrayLiteral("ffmpeg"));
}

std::unique_ptr<QAudioOutput> VideoPlaybackBackend::makeAudioOutput()
{
    if (QMediaDevices::audioOutputs().isEmpty())
        return nullptr;
    return std::make_unique<QAudioOutput>();
}
