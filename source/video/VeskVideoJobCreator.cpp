/*
 * Maps a stored type name to the create() function of the matching job, which reads the parameters
 * itself. The instance method forwards to the static one, so jobs can also be built without a
 * creator object.
 */
#include "video/VeskVideoJobCreator.h"

#include "video/VeskConvertMp4ToGifJob.h"
#include "video/VeskConvertToMP4Job.h"
#include "video/VeskTempThumbnailGeneratorJob.h"
#include "video/VeskTrimVideoJob.h"

std::unique_ptr<Job> VeskVideoJobCreator::create(const QString& type, const QVariantMap& params)
{
    return makeJob(type, params);
}

std::unique_ptr<Job> VeskVideoJobCreator::makeJob(const QString& type, const QVariantMap& params)
{
    // A new job type needs a branch here and an entry in typeNames(); nothing else keeps the two
    // in step.
    if (type == QLatin1String(VeskTrimVideoJob::TypeName))
        return VeskTrimVideoJob::create(params);
    if (type == QLatin1String(VeskTempThumbnailGeneratorJob::TypeName))
        return VeskTempThumbnailGeneratorJob::create(params);
    if (type == QLatin1String(VeskConvertMp4ToGifJob::TypeName))
        return VeskConvertMp4ToGifJob::create(params);
    if (type == QLatin1String(VeskConvertToMP4Job::TypeName))
        return VeskConvertToMP4Job::create(params);
    return nullptr;
}

const QStringList& VeskVideoJobCreator::typeNames()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList names = {
        QString::fromLatin1(VeskTrimVideoJob::TypeName),
        QString::fromLatin1(VeskTempThumbnailGeneratorJob::TypeName),
        QString::fromLatin1(VeskConvertMp4ToGifJob::TypeName),
        QString::fromLatin1(VeskConvertToMP4Job::TypeName),
    };
    return names;
}
