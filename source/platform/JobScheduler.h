#pragma once

#include "platform/JobDescription.h"
#include "platform/JobResult.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class Job;
class JobQueue;
class QThreadPool;
struct JobRecord;

// The state machine behind a JobManager: the jobs, their named queues and the
// suspended flag, under one lock. A dispatcher thread (dispatchLoop) starts the
// jobs whose turn and time have come; the job's calls run on the manager's
// pool. Result channels and pool tasks reach it through shared or weak
// pointers, so a late report after the manager is gone finds nothing to do.
class JobScheduler : public std::enable_shared_from_this<JobScheduler>
{
public:
    using Clock = JobDescription::Clock;

    JobScheduler(QString name, QThreadPool* pool);
    ~JobScheduler();
    JobScheduler(const JobScheduler&) = delete;
    JobScheduler& operator=(const JobScheduler&) = delete;

    // Queues a built job; 0 once the scheduler is closed.
    quint64 add(JobDescription description, std::unique_ptr<Job> job);
    bool cancel(quint64 id);
    int cancelTagged(const QString& tag);
    int cancelAll();
    int retryWaitingNow();
    void setSuspended(bool suspended);
    bool isSuspended() const;
    // Waits until every job has been removed and its last run has ended, not
    // counting the job whose call the current thread is executing.
    bool waitForAll(std::chrono::milliseconds timeout);
    QMap<QString, QStringList> jobTypesByQueue() const;
    int jobCount() const;

    // The dispatcher thread's body; returns after stopDispatching(), or once
    // there has been no job for IdleDispatcherExit.
    void dispatchLoop();
    // Whoever gets true starts a dispatcher thread (running dispatchLoop):
    // none runs, the scheduler is not stopped, and now one is counted as running.
    bool claimDispatcher();
    static constexpr std::chrono::milliseconds IdleDispatcherExit{250};
    // Shutting down, in this order: close (refuse new jobs, cancel the jobs not
    // running, run no retries), then wait and cancel what is left; end the
    // dispatcher loop; stop handing work to the pool (it is going away).
    void close();
    void stopDispatching();
    void detachPool();

private:
    using RecordPtr = std::shared_ptr<JobRecord>;
    using Released = std::vector<RecordPtr>;

    JobQueue& queueLocked(const QString& name);
    void dropIdleQueueLocked(const QString& name);
    std::optional<Clock::time_point> startDueLocked(Clock::time_point now);
    void startRunLocked(const RecordPtr& record);
    void executeRun(const RecordPtr& record, int run);
    void report(const RecordPtr& record, int run, const JobResult& result);
    void advanceLocked(const RecordPtr& record);
    void askRetry(const RecordPtr& record, const JobError& error);
    void endLocked(const RecordPtr& record, JobResult result);
    void postRemovalLocked(const RecordPtr& record);
    void executeRemoval(const RecordPtr& record);
    void finishIfDoneLocked(const RecordPtr& record, Released& released);
    bool cancelLocked(const RecordPtr& record);
    int pendingCountLocked() const;
    void postLocked(std::function<void()> work);

    const QString m_name;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;    // the dispatcher: something may be startable
    std::condition_variable m_allDone; // waiters: a job has gone
    QThreadPool* m_pool;
    std::map<quint64, RecordPtr> m_records;
    std::map<QString, std::unique_ptr<JobQueue>> m_queues;
    quint64 m_lastId = 0;
    bool m_suspended = false;
    bool m_closed = false;
    bool m_stopped = false;
    bool m_dispatching = false; // a dispatcher thread runs (or was claimed)
};
