/*
 * Derives the GIF's path from the movie's and schedules one conversion job whose inputs travel in
 * a parameter map.
 */
#include "video/VeskConvertMp4ToGifManager.h"

#include "foundation/URLs.h"
#include "platform/JobParameter.h"
#include "video/VeskConvertMp4ToGifJob.h"

void VeskConvertMp4ToGifManager::processVideo(const QUrl& inputVideo, qint64 inputWidth, bool isFullscreen,
                                              VeskVideoJobCompletion completion)
{
    const QUrl gif =
        QUrl::fromLocalFile(URLs::replaceExtensionWithExt(inputVideo.toLocalFile(), QStringLiteral("gif")));
    // The keys and value types have to match what the job's create() reads, because a required one
    // that is missing there gives no job.
    schedule(QString::fromLatin1(VeskConvertMp4ToGifJob::TypeName),
             {{QStringLiteral("inputVideo"), inputVideo},
              {QStringLiteral("inputWidth"), inputWidth},
              {QStringLiteral("outputVideo"), gif},
              {QStringLiteral("isFullscreen"), isFullscreen},
              {QStringLiteral("completion"), JobParameter::wrap(std::move(completion))}});
}
