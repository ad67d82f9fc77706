#pragma once

#include "capture/ImageSimilarityPayload.h"
#include "platform/Job.h"

#include <memory>

// Compares a frame with the one before it and posts
// "scrollingScreenshotReachedBottom" when they are alike at the threshold of
// the frame's area or above. Runs on a job-queue worker.
class ImageSimilarityJob final : public Job
{
public:
    static constexpr const char* TypeName = "ImageSimilarityJob";

    static std::unique_ptr<ImageSimilarityJob> create(const QVariantMap& params);
    explicit ImageSimilarityJob(ImageSimilarityPayload payload);

    void onRun(JobCallback callback) override;
    void onRemove(const JobResult& result) override;

    // "Similarity: 97.53 for index 12. Threshold: 96.0. Stopping: true"
    static QString logLine(float similarity, qint64 index, float threshold);

private:
    ImageSimilarityPayloadPtr m_payload;
};
