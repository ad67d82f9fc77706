/*
 * Builds a parameter map from an upload request and schedules it as a job, on a queue chosen by
 * file name. One shared manager is made on first use and torn down by a Qt post routine, while the
 * application object is being destroyed. The JobManager inside gets its creator once, in the
 * constructor, from the installed factory or a built-in one.
 */
#include "upload/S3UploadManager.h"

#include "platform/JobCreator.h"
#include "platform/JobManager.h"
#include "platform/JobParameter.h"

#include <QCoreApplication>

#include <mutex>

namespace {
class StorageJobCreator final : public JobCreator
{
public:
    std::unique_ptr<Job> create(const QString& type, const QVariantMap& params) override
    {
        if (type == S3UploadJob::TypeName)
            return std::make_unique<S3UploadJob>(params);
        // Null for any other type: this creator can rebuild nothing but the storage job.
        return nullptr;
    }
};

// Guards g_factory, which may be set on one thread while a manager is being built on another.
QMutex g_factoryLock;
S3UploadManager::JobCreatorFactory g_factory;

// Held by pointer so that the post routine can destroy the manager early, before static
// destruction. shared() calls this under its own lock.
std::unique_ptr<S3UploadManager>& instance()
{
    static std::unique_ptr<S3UploadManager> made;
    return made;
}
} // namespace

// Affects only managers built afterwards, so it must be called before the first shared().
void S3UploadManager::setJobCreatorFactory(JobCreatorFactory factory)
{
    QMutexLocker locker(&g_factoryLock);
    g_factory = std::move(factory);
}

S3UploadManager& S3UploadManager::shared()
{
    static QMutex lock;
    QMutexLocker locker(&lock);
    auto& made = instance();
    if (!made) {
        made = std::make_unique<S3UploadManager>();
        // The job threads end while the application object still delivers
        // posted events to other threads: once it is gone (its destroyed
        // signal) they no longer would, and every bounded wait ran to its end.
        // The running jobs are cancelled first, not waited for.
        static std::once_flag cleanup;
        std::call_once(cleanup, [] {
            qAddPostRoutine([] {
                if (auto& ending = instance()) {
                    ending->jobManager().cancelAll();
                    ending.reset();
                }
            });
        });
    }
    return *made;
}

S3UploadManager::S3UploadManager()
{
    std::unique_ptr<JobCreator> creator;
    {
        // The factory runs with the lock held; one that called setJobCreatorFactory would
        // deadlock.
        QMutexLocker locker(&g_factoryLock);
        if (g_factory)
            creator = g_factory();
    }
    // Reached without a factory and also when the factory returns null.
    if (!creator)
        creator = std::make_unique<StorageJobCreator>();
    m_jobManager = std::make_unique<JobManager>(std::move(creator), QStringLiteral("s3upload"));
}

S3UploadManager::~S3UploadManager() = default;

JobManager& S3UploadManager::jobManager()
{
    return *m_jobManager;
}

void S3UploadManager::uploadFileToS3WithFileURL(const QUrl& fileURL, const QString& fileName,
                                                const QString& mimeType, const VSKDropRef& drop,
                                                const QVariantMap& dictInfo, bool shouldFinalize,
                                                S3UploadJob::Progress progress,
                                                S3UploadJob::Completion completionblock)
{
    // Wrapped values must have exactly the types that S3UploadJob's constructor reads; a mismatch
    // would silently leave the field empty.
    QVariantMap params{
        {S3UploadJob::FileURLKey, fileURL},
        {S3UploadJob::FileNameKey, fileName},
        {S3UploadJob::FinalizeKey, shouldFinalize},
        {S3UploadJob::DropKey, JobParameter::wrap(drop)},
        {S3UploadJob::S3DetailsKey, dictInfo},
        {S3UploadJob::ProgressKey, JobParameter::wrap(std::move(progress))},
    };
    if (!mimeType.isEmpty())
        params.insert(S3UploadJob::MimeTypeKey, mimeType);
    if (completionblock)
        params.insert(S3UploadJob::CompletionKey, JobParameter::wrap(std::move(completionblock)));
    // With the file name "a.png" the queue is "s3upload_a.png", so a second upload of that name
    // waits for the first.
    m_jobManager->schedule(JobDescription(S3UploadJob::TypeName, params)
                               .setQueueName(QueuePrefix + fileName)
                               .setPriority(JobPriority::Normal)
                               .setRetryLimit(RetryLimit));
}
