#pragma once

#include "platform/JobDescription.h"

#include <QString>
#include <QVariantMap>

#include <memory>

class JobManager;

// The job queue of one video manager: a JobManager built with the video job
// creator, whose "GLOBAL" queue runs one job at a time. An owner may let go of
// its manager right after scheduling (the edit window does); the queue then
// lives on until its last job has gone and is ended on the main thread.
class VeskVideoJobQueue
{
public:
    explicit VeskVideoJobQueue(const QString& name);
    ~VeskVideoJobQueue();
    VeskVideoJobQueue(const VeskVideoJobQueue&) = delete;
    VeskVideoJobQueue& operator=(const VeskVideoJobQueue&) = delete;

    JobManager& manager() const { return *m_manager; }

    // Queues a job of the type on "GLOBAL" at very high priority, with no
    // retries and no delay; answers its id (0 when it could not be built).
    quint64 schedule(const QString& type, const QVariantMap& params);

private:
    std::shared_ptr<JobManager> m_manager;
};
