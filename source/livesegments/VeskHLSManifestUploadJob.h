#pragma once

#include "video/VeskVideoConversionJob.h"

#include <QByteArray>
#include <QVariantMap>

#include <memory>

class VSKDrop;

// Uploads the playlist of a live recording into its drop. The finalizing one
// (the recording's last) has the storage client finalize the drop, posts
// "VeskUploadCompletedNotification" when that worked and, once the job has
// ended failed, "VeskUploadFailedNotification".
//
// Parameters, all required: "playlistData" (QByteArray), "fileName" (QString),
// "mimeType" (QString), "finalize" (bool), "drop" (VSKDropRef), "s3Details"
// (QVariantMap).
class VeskHLSManifestUploadJob final : public VeskVideoConversionJob
{
public:
    static inline const QString TypeName = QStringLiteral("VeskHLSManifestUploadJob");
    static constexpr int RetryLimit = 10;

    // Nothing when a parameter is missing or of another kind.
    static std::unique_ptr<VeskHLSManifestUploadJob> fromParams(const QVariantMap& params);

    void onRun(JobCallback callback) override;
    RetryAnswer onRetry(const JobError& error) override;
    void onRemove(const JobResult& result) override;

    bool finalize() const { return m_finalize; }

private:
    VeskHLSManifestUploadJob() = default;

    QByteArray m_playlistData;
    QString m_fileName;
    QString m_mimeType;
    bool m_finalize = false;
    std::shared_ptr<VSKDrop> m_drop;
    QVariantMap m_s3Details;
};
