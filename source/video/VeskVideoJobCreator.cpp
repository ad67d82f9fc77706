#include "VeskVideoJobCreator.h"

#include "VeskTrimVideoJob.h"

std::unique_ptr<Job> VeskVideoJobCreator::create(const QString& type, const QVariantMap& params)
{
    return makeJob(type, params);
}

std::unique_ptr<Job> VeskVideoJobCreator::makeJob(const QString& type, const QVariantMap& params)
{
    if (type == QLatin1String(VeskTrimVideoJob::TypeName))
        return VeskTrimVideoJob::create(params);
    return nullptr;
}

const QStringList& VeskVideoJobCreator::typeNames()
{
    static const QStringList names = {
        QString::fromLatin1(VeskTrimVideoJob::TypeName),
    };
    return names;
}
