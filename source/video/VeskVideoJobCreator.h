#pragma once

#include "platform/JobCreator.h"

#include <QStringList>

// Builds the video jobs from their type names: "VeskTrimVideoJob",
// "VeskTempThumbnailGeneratorJob", "VeskConvertMp4ToGifJob" and
// "VeskConvertM3U8ToMP4Job". The video managers' job queues use it, and the
// application's job factory hands it these four names. Null for another name
// or for parameters the job cannot read.
class VeskVideoJobCreator final : public JobCreator
{
public:
    std::unique_ptr<Job> create(const QString& type, const QVariantMap& params) override;

    static std::unique_ptr<Job> makeJob(const QString& type, const QVariantMap& params);
    static const QStringList& typeNames();
};
