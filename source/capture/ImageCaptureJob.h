#pragma once

#include "capture/ImageCapturePayload.h"
#include "foundation/ScrollingScreenshotOutputFormat.h"
#include "platform/Job.h"

#include <QImage>
#include <QRect>
#include <QStringList>

#include <functional>

// Takes one frame of a scrolling capture: grabs its area with the screen
// capture tool (losslessly, into a grab file whose name is no number), finds
// how far the content moved since the grab before, writes the new rows as
// the numbered frame in the capture's folder and posts
// "scrollingScreenshotImageCaptured". Nothing moved (twice, 0.3 s apart) or a
// movement that cannot be measured: the frame repeats the one before, so the
// comparison finds the bottom. Runs on a job-queue worker; the grab itself
// runs on the main thread and is waited for with a time limit.
class ImageCaptureJob final : public Job
{
public:
    static constexpr const char* TypeName = "ImageCaptureJob";
    static constexpr int GrabTimeLimitMs = 8000;
    static constexpr int StillRetryMs = 300;

    // Grabs a rectangle (global, top-left origin) into a PNG file; false with
    // the reason when it could not.
    using Grabber = std::function<bool(const QRect& rect, const QString& path, QString* why)>;
    // Replaces the grabber (null: the screen capture tool of the feature).
    static void setGrabber(Grabber grabber);

    static std::unique_ptr<ImageCaptureJob> create(const QVariantMap& params);
    explicit ImageCaptureJob(ImageCapturePayload payload);

    // The screen capture tool's arguments for a rectangle, without the file.
    static QStringList taskArguments(const QRectF& rect, ScrollingScreenshotOutputFormat format);
    // The grab file of a frame, and the grab before a frame (none: not found).
    static QString grabPath(const QString& folder, qint64 index);
    static QString previousGrabPath(const QString& folder, qint64 index);

    void onRun(JobCallback callback) override;
    void onRemove(const JobResult& result) override;

    const ImageCapturePayloadPtr& payload() const { return m_payload; }

private:
    bool grab(const QRect& rect, const QString& path, QImage* image);
    bool writeFrame(const QImage& image, const QString& path);
    bool runStep(const QString& folder, const QString& framePath, QString* why);

    ImageCapturePayloadPtr m_payload;
    ScrollingScreenshotOutputFormat m_format;
};
