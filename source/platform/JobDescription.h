#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>

// Operation-queue priorities: among the jobs waiting in one queue, the higher
// priority starts first; equal priorities start in the order they were scheduled.
namespace JobPriority {
inline constexpr int VeryLow = -8;
inline constexpr int Low = -4;
inline constexpr int Normal = 0;
inline constexpr int High = 4;
inline constexpr int VeryHigh = 8;
} // namespace JobPriority

// What a JobManager needs to build and queue one job: its type name and
// parameters (handed to the JobCreator), its named queue, priority, tags, start
// delay and retry limit. The start delay counts from the moment the description
// is made.
//
//   manager.schedule(JobDescription("s3UploadJob", params)
//                        .setQueueName("s3upload_" + fileName)
//                        .setRetryLimit(10));
class JobDescription
{
public:
    using Clock = std::chrono::steady_clock;
    static inline const QString DefaultQueue = QStringLiteral("GLOBAL");

    explicit JobDescription(QString type, QVariantMap params = {});

    // An empty name selects the default queue "GLOBAL".
    JobDescription& setQueueName(const QString& name);
    JobDescription& setPriority(int priority);
    JobDescription& addTag(const QString& tag);
    // The job does not start before this much time has passed since creation.
    JobDescription& setDelay(std::chrono::milliseconds delay);
    // How many times a failed job may run again (0: a failed run ends the job).
    JobDescription& setRetryLimit(int retries);

    QString type() const { return m_type; }
    QVariantMap params() const { return m_params; }
    QString queueName() const { return m_queueName; }
    int priority() const { return m_priority; }
    QStringList tags() const { return m_tags; }
    std::chrono::milliseconds delay() const { return m_delay; }
    int retryLimit() const { return m_retryLimit; }
    Clock::time_point createdAt() const { return m_createdAt; }
    Clock::time_point earliestStart() const { return m_createdAt + m_delay; }

private:
    QString m_type;
    QVariantMap m_params;
    QString m_queueName = DefaultQueue;
    int m_priority = JobPriority::Normal;
    QStringList m_tags;
    std::chrono::milliseconds m_delay{0};
    int m_retryLimit = 0;
    Clock::time_point m_createdAt = Clock::now();
};
