#pragma once

#include "upload/S3UploadJob.h"

#include <QMutex>

#include <functional>
#include <memory>

class JobCreator;
class JobManager;

// Turns a request to upload a file of a drop to storage into an "s3UploadJob"
// on a queue named "s3upload_" + the file name (one job at a time per name),
// with up to 10 retries. Jobs are never stored.
class S3UploadManager
{
public:
    // The factory of the job manager's creator; the shell installs the
    // application's (VeskJobCreator). Until then a creator that knows
    // "s3UploadJob" alone is used.
    using JobCreatorFactory = std::function<std::unique_ptr<JobCreator>()>;
    static void setJobCreatorFactory(JobCreatorFactory factory);

    static inline const QString QueuePrefix = QStringLiteral("s3upload_");
    static constexpr int RetryLimit = 10;

    static S3UploadManager& shared();

    S3UploadManager();
    ~S3UploadManager();
    S3UploadManager(const S3UploadManager&) = delete;
    S3UploadManager& operator=(const S3UploadManager&) = delete;

    // Schedules one job and returns at once.
    void uploadFileToS3WithFileURL(const QUrl& fileURL, const QString& fileName, const QString& mimeType,
                                   const VSKDropRef& drop, const QVariantMap& dictInfo, bool shouldFinalize,
                                   S3UploadJob::Progress progress, S3UploadJob::Completion completionblock);

    JobManager& jobManager();

private:
    std::unique_ptr<JobManager> m_jobManager;
};
