/*
 * Decides whether a scrolling capture has stopped moving by comparing a frame with the one before
 * it. create() turns parameters into a job or null; onRun() loads both pictures, scores them, logs
 * the verdict and posts the payload only when the score reaches the threshold. Frames that differ
 * still make the job succeed, while a picture that cannot be read fails it.
 */
#include "capture/ImageSimilarityJob.h"

#include "capture/ImageSimilarity.h"
#include "capture/PendingImageRead.h"
#include "capture/ScrollCaptureKivraFeature.h"
#include "platform/NotificationCenter.h"

#include <QImage>

#include <cmath>

std::unique_ptr<ImageSimilarityJob> ImageSimilarityJob::create(const QVariantMap& params)
{
    auto payload = ImageSimilarityPayload::fromParams(params);
    if (!payload)
        return nullptr;
    return std::make_unique<ImageSimilarityJob>(std::move(*payload));
}

ImageSimilarityJob::ImageSimilarityJob(ImageSimilarityPayload payload)
    : m_payload(std::make_shared<ImageSimilarityPayload>(std::move(payload)))
{
}

QString ImageSimilarityJob::logLine(float similarity, qint64 index, float threshold)
{
    // Rounding serves the text alone, as the verdict below compares the raw values: 95.996 against
    // 96 prints as 96.0 yet says false.
    const double rounded = std::round(double(similarity) * 100.0) / 100.0;
    auto decimal = [](double value) {
        QString text = QString::number(value, 'f', 2);
        // Drops trailing zeros but keeps one decimal: 97.50 becomes 97.5 and 96.00 becomes 96.0.
        while (text.endsWith(QLatin1Char('0')) && !text.endsWith(QLatin1String(".0")))
            text.chop(1);
        return text;
    };
    return QStringLiteral("Similarity: %1 for index %2. Threshold: %3. Stopping: %4")
        .arg(decimal(rounded))
        .arg(index)
        .arg(decimal(double(threshold)))
        .arg(similarity >= threshold ? QStringLiteral("true") : QStringLiteral("false"));
}

void ImageSimilarityJob::onRun(JobCallback callback)
{
    // Both frames decoded at once.
    PendingImageRead previousRead(m_payload->previousImage.toLocalFile());
    const QImage image(m_payload->image.toLocalFile());
    const QImage previous = previousRead.take();
    if (image.isNull() || previous.isNull()) {
        callback.fail(JobError(QStringLiteral("com.halvex.OrvaneMacOSX"), -1,
                               QStringLiteral("Image or previous image is nil")));
        return;
    }
    const float similarity = ImageSimilarity::similarity(image, previous);
    // The area is that of the newer frame in pixels: 1000 x 1000 is one full step of 500000 above
    // 250000, which lowers 97 to 96.
    const float threshold = ImageSimilarity::threshold(double(image.width()) * double(image.height()));
    ScrollCaptureKivraFeature::shared().log(logLine(similarity, m_payload->imageIndex, threshold));
    if (similarity >= threshold) {
        // Both values are set before the post, because receivers get this same shared payload.
        m_payload->similarity = similarity;
        m_payload->threshold = threshold;
        NotificationCenter::defaultCenter().post(QStringLiteral("scrollingScreenshotReachedBottom"),
                                                 QVariant::fromValue(m_payload));
    }
    callback.succeed();
}

void ImageSimilarityJob::onRemove(const JobResult& result)
{
    if (!result.isSuccess())
        ScrollCaptureKivraFeature::shared().log(
            QStringLiteral("Similarity job failed. If canceled or completed, this is safe to ignore."),
            KivraFeature::Error);
}
