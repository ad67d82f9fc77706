#pragma once

#include "capture/ImageStitchPayload.h"
#include "foundation/ScrollingScreenshotOutputFormat.h"
#include "video/VeskVideoConversionJob.h"

#include <QStringList>
#include <QUrl>

#include <memory>

// Joins the numbered frames of a scrolling capture top to bottom with
// ffmpeg's vstack filter and posts "scrollingScreenshotImageStitched". When
// ffmpeg cannot open that many inputs, it tries again with fewer frames; a
// stitch that fails for good cancels the capture (code 8). Runs on a worker
// thread of the job queue; each ffmpeg run is bounded in time.
class ImageStitchJob final : public VeskVideoConversionJob
{
public:
    static constexpr const char* TypeName = "ImageStitchJob";
    static constexpr int FFmpegTimeLimitMs = 120000;

    // Null when the parameters do not parse (logged).
    static std::unique_ptr<ImageStitchJob> create(const QVariantMap& params);
    ImageStitchJob(ImageStitchPayload payload, ScrollingScreenshotOutputFormat format);

    void onRun(JobCallback callback) override;
    void onRemove(const JobResult& result) override;

    // One attempt after the other until ffmpeg succeeds or the index runs out.
    bool stitchImages();

    // The ffmpeg arguments for the frames listed in order, taking those whose
    // number is at most imageIndex; `count` receives how many were taken.
    static QStringList arguments(const QList<QUrl>& frames, qint64 imageIndex, const QUrl& stitchURL,
                                 int* count = nullptr);
    // The ffmpeg input that failed, as read from its error text; none when
    // the text names no number.
    static std::optional<qint64> failedInput(const QString& errorText);
    // Whether the error text tells of too many inputs.
    static bool isTooManyInputs(const QString& errorText);

    const ImageStitchPayload& payload() const { return *m_payload; }
    ScrollingScreenshotOutputFormat format() const { return m_format; }

private:
    enum class Attempt
    {
        Succeeded,
        Failed,
        Retry,
    };
    Attempt attempt();

    ImageStitchPayloadPtr m_payload;
    ScrollingScreenshotOutputFormat m_format;
};
