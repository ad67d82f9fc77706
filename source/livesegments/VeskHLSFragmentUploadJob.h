#pragma once

#include "livesegments/HLSUploadStatus.h"
#include "video/VeskVideoConversionJob.h"

#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <mutex>

class VSKDrop;

// Uploads one finished MPEG-TS segment of a live recording into the
// recording's drop through the storage form, without finalizing the drop.
// Reports its outcome once to the "completion" of its parameters: success when
// an attempt was answered without error, failed when the job ends in failure
// (retries used up, or cancelled). Single failed attempts are not reported.
//
// Parameters: "fragmentURL" (QUrl) and "mimeType" (QString) required; "drop"
// (VSKDropRef), "s3Details" (QVariantMap) and "completion"
// (HLSUploadCompletion, JobParameter::wrap) optional.
class VeskHLSFragmentUploadJob final : public VeskVideoConversionJob
{
public:
    static inline const QString TypeName = QStringLiteral("VeskHLSFragmentUploadJob");
    // The retries the live uploader allows a segment.
    static constexpr int RetryLimit = 10;
    static inline const QString ErrorDomain = QStringLiteral("com.halvex.OrvaneMacOSX");
    // The job's own error: no drop or no storage details.
    static inline const QString FragmentUploadErrorDomain = QStringLiteral("HLSFragmentUploadError");
    static constexpr qint64 noDropOrS3 = 0;

    // Nothing when a required parameter is missing or of another kind.
    static std::unique_ptr<VeskHLSFragmentUploadJob> fromParams(const QVariantMap& params);

    void onRun(JobCallback callback) override;
    RetryAnswer onRetry(const JobError& error) override;
    void onRemove(const JobResult& result) override;

    QUrl fragmentURL() const { return m_fragmentURL; }
    QString filename() const { return m_filename; }

private:
    // The completion, taken and cleared in one step; shared with an answer that
    // may arrive after the job has gone.
    struct Outcome
    {
        std::mutex lock;
        HLSUploadCompletion completion;
        void report(HLSUploadStatus status);
    };

    VeskHLSFragmentUploadJob() = default;

    QUrl m_fragmentURL;
    QString m_filename;
    QString m_mimeType;
    std::shared_ptr<VSKDrop> m_drop;
    QVariantMap m_s3Details;
    const std::shared_ptr<Outcome> m_outcome = std::make_shared<Outcome>();
};
