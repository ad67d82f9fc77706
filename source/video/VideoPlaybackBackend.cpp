/*
 * Picks Qt Multimedia's backend through the environment; a variable set to empty text counts as
 * unset.
 */
#include "video/VideoPlaybackBackend.h"

#include <QByteArray>
#include <QtGlobal>

void VideoPlaybackBackend::chooseBeforeApplication()
{
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", QByteArrayLiteral("ffmpeg"));
}
