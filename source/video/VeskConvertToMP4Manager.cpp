/*
 * Packs a playlist conversion into job parameters and schedules it.
 */
#include "video/VeskConvertToMP4Manager.h"

#include "platform/JobParameter.h"
#include "video/VeskConvertToMP4Job.h"

void VeskConvertToMP4Manager::processVideo(const QUrl& playlist, const QUrl& outputVideo, bool mixAudio,
                                           VeskVideoJobCompletion completion)
{
    QVariantMap params = {{QStringLiteral("inputVideo"), playlist},
                          {QStringLiteral("mixAudio"), mixAudio},
                          {QStringLiteral("completion"), JobParameter::wrap(std::move(completion))}};
    // The key is left out rather than stored empty; create() then falls back to an empty URL, and
    // the job's constructor derives the path from the playlist.
    if (!outputVideo.isEmpty())
        params.insert(QStringLiteral("outputVideo"), outputVideo);
    schedule(QString::fromLatin1(VeskConvertToMP4Job::TypeName), params);
}
