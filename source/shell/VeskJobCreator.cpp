/*
 * Turns a job's type name and parameters into a job object. create() tries the upload and API jobs
 * by their own TypeName, then the names the video creator lists, and leaves the rest to the scroll
 * capture feature. A null result from whichever branch was taken ends the program with a logged
 * message.
 */
#include "shell/VeskJobCreator.h"

#include "capture/ScrollCaptureKivraFeature.h"
#include "livesegments/VeskHLSFragmentUploadJob.h"
#include "livesegments/VeskHLSManifestUploadJob.h"
#include "platform/Log.h"
#include "service/VSKAPIJob.h"
#include "upload/S3UploadJob.h"
#include "video/VeskVideoJobCreator.h"

#include <QStringList>

const QStringList& VeskJobCreator::typeNames()
{
    // create() does not choose by this list; it serves there to word the error, so a new job type
    // needs both an entry here and a branch below.
    static const QStringList names = {
        QStringLiteral("VeskHLSFragmentUploadJob"),
        QStringLiteral("VeskHLSManifestUploadJob"),
        QStringLiteral("VeskConvertMp4ToGifJob"),
        QStringLiteral("VeskTempThumbnailGeneratorJob"),
        QStringLiteral("VeskAPIJob"),
        QStringLiteral("VeskConvertM3U8ToMP4Job"),
        QStringLiteral("VeskTrimVideoJob"),
        QStringLiteral("s3UploadJob"),
        QStringLiteral("ImageStitchJob"),
        QStringLiteral("ImageCaptureJob"),
        QStringLiteral("ImageSimilarityJob"),
    };
    return names;
}

std::unique_ptr<Job> VeskJobCreator::create(const QString& type, const QVariantMap& params)
{
    std::unique_ptr<Job> job;
    if (type == VeskHLSFragmentUploadJob::TypeName)
        job = VeskHLSFragmentUploadJob::fromParams(params);
    else if (type == VeskHLSManifestUploadJob::TypeName)
        job = VeskHLSManifestUploadJob::fromParams(params);
    else if (type == VSKAPIJob::TypeName)
        job = std::make_unique<VSKAPIJob>(params);
    else if (type == S3UploadJob::TypeName)
        job = std::make_unique<S3UploadJob>(params);
    else if (VeskVideoJobCreator::typeNames().contains(type))
        job = VeskVideoJobCreator::makeJob(type, params);
    else
        job = ScrollCaptureKivraFeature::makeFrameJob(type, params);

    if (job)
        return job;
    // A listed name means that the type is known but its parameters failed; an unlisted one means
    // that the name itself is wrong.
    const QString message =
        typeNames().contains(type)
            ? QStringLiteral("[jobs] %1: its input parameters could not be read").arg(type)
            : QStringLiteral("[jobs] an invalid job type was asked for: %1").arg(type);
    Log::error(message);
    // Must come before qFatal(), which ends the process, or a buffered message could be lost. As
    // qFatal() does not return, no return value follows.
    Log::flush();
    qFatal("%s", qPrintable(message));
}
