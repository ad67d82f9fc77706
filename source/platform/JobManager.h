#pragma once

#include "platform/JobDescription.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

class JobCreator;
class JobScheduler;
class QThread;
class QThreadPool;

// Runs typed jobs in named queues on worker threads of its own.
//
// - schedule() builds the job through the JobCreator and queues it under its
//   queue name (created on first use; "MULTIPLE" runs two jobs at a time, every
//   other queue one). Among a queue's jobs whose start delay has passed, the
//   highest priority starts first, equal priorities in scheduling order.
// - A failed run is retried while the retry limit allows and the job's onRetry
//   answers so; a job keeps its queue slot through its retries.
// - Suspended, the manager starts no run (first runs and retries alike); runs
//   under way go on. Resuming starts what is due.
// - Cancelling ends a job at once: onRemove gets JobError::canceled(). A run
//   under way is not interrupted; its queue slot stays taken until it reports.
// - Destruction cancels the jobs that are not running and lets the runs under
//   way end (without retries) within the shutdown timeout; what is still
//   running then is cancelled too. Every wait on the way is bounded.
//
// Every member function may be called from any thread, also from inside a job.
class JobManager
{
public:
    // `name` appears in log lines and thread names.
    explicit JobManager(std::unique_ptr<JobCreator> creator, const QString& name = QStringLiteral("jobs"));
    ~JobManager();
    JobManager(const JobManager&) = delete;
    JobManager& operator=(const JobManager&) = delete;

    QString name() const { return m_name; }

    // Builds and queues the job; answers its id, or 0 when the creator made no
    // job of that type (logged as an error) or the manager is shutting down.
    quint64 schedule(const JobDescription& description);

    // Cancelling answers whether (or how many) jobs it ended; jobs that are
    // already ending are left alone.
    bool cancel(quint64 id);
    int cancelTag(const QString& tag);
    int cancelAll();

    // Jobs waiting out a retry delay run again now, not when the delay ends
    // (the peer they wait for answers again); answers how many.
    int retryWaitingNow();

    void setSuspended(bool suspended);
    void suspend() { setSuspended(true); }
    void resume() { setSuspended(false); }
    bool isSuspended() const;

    // Waits until every job has been removed and its last run has ended;
    // false when the time ran out. Called from inside a job's call, it does not
    // wait for that job.
    bool waitForAll(std::chrono::milliseconds timeout);

    // The type names of the jobs not yet gone, by queue name, in scheduling order.
    QMap<QString, QStringList> jobTypesByQueue() const;
    int jobCount() const;

    // How long destruction waits for jobs under way (10 s unless set).
    void setShutdownTimeout(std::chrono::milliseconds timeout) { m_shutdownTimeout = timeout; }

private:
    // Starts the dispatcher thread when none runs (it ends itself when idle).
    void ensureDispatcher();

    const QString m_name;
    const std::unique_ptr<JobCreator> m_creator;
    std::unique_ptr<QThreadPool> m_pool;
    std::shared_ptr<JobScheduler> m_scheduler;
    std::mutex m_dispatcherLock; // guards m_dispatcher
    std::unique_ptr<QThread> m_dispatcher;
    std::atomic<std::chrono::milliseconds> m_shutdownTimeout{std::chrono::seconds(10)};
};
