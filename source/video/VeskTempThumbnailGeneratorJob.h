#pragma once

#include "drops/VSKDrop.h"
#include "video/VeskVideoConversionJob.h"

#include <QMetaType>
#include <QUrl>

#include <functional>
#include <memory>

// Takes the first frame of a video drop with ffmpeg and keeps it in the shared
// image cache (through VideoJobEnvironment) under the drop's uuid, where the
// drops list looks for a drop's picture. The frame passes through "drop-thumb.jpg" in the temporary folder,
// which is gone afterwards. The completion gets the drop, or null when there
// was no drop or ffmpeg failed. Job type "VeskTempThumbnailGeneratorJob".
class VeskTempThumbnailGeneratorJob final : public VeskVideoConversionJob
{
public:
    static constexpr const char* TypeName = "VeskTempThumbnailGeneratorJob";
    static constexpr const char* ErrorDomain = "com.halvex.OrvaneMacOSX";
    static constexpr qint64 NoDropCode = -1;
    static constexpr qint64 FailedCode = 1001;

    using Completion = std::function<void(const VSKDropRef& drop)>;

    // From "inputVideo" (QUrl, required), "drop" (VSKDropRef) and "completion"
    // (Completion); null without an input.
    static std::unique_ptr<VeskTempThumbnailGeneratorJob> create(const QVariantMap& params);

    VeskTempThumbnailGeneratorJob(const QUrl& inputVideo, VSKDropRef drop, Completion completion);

    void onRun(JobCallback callback) override;

    // "<temporary folder>drop-thumb.jpg".
    static QString outputPath();
    static QStringList arguments(const QString& inputPath, const QString& outputPath);

private:
    bool generateThumbnail();
    void complete(const VSKDropRef& drop);

    QUrl m_inputVideo;
    VSKDropRef m_drop;
    Completion m_completion;
};

Q_DECLARE_METATYPE(VeskTempThumbnailGeneratorJob::Completion)
