#include "platform/JobManager.h"

#include "platform/Dispatch.h"

#include "platform/Job.h"
#include "platform/JobCreator.h"
#include "platform/JobScheduler.h"
#include "platform/Log.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace {
// The dispatcher runs no job code, so it ends promptly once told to.
constexpr std::chrono::milliseconds kDispatcherStopTimeout{5000};
// After the shutdown timeout: time left for the removals of cancelled jobs.
constexpr std::chrono::milliseconds kRemovalGrace{1000};

int workerCount()
{
    // Runs may block their thread (a child process, a capture step), so the pool
    // is wider than the processor count.
    return std::max(8, 2 * QThread::idealThreadCount());
}
} // namespace

JobManager::JobManager(std::unique_ptr<JobCreator> creator, const QString& name)
    : m_name(name), m_creator(std::move(creator)), m_pool(std::make_unique<QThreadPool>())
{
    m_pool->setObjectName(m_name);
    m_pool->setMaxThreadCount(workerCount());
    m_pool->setExpiryTimeout(Dispatch::IdleThreadExpiryMs);
    m_scheduler = std::make_shared<JobScheduler>(m_name, m_pool.get());
}

void JobManager::ensureDispatcher()
{
    if (!m_scheduler->claimDispatcher())
        return;
    const std::lock_guard guard(m_dispatcherLock);
    // The one before has left its loop (it gave up its claim) and is ending.
    if (m_dispatcher && !m_dispatcher->wait(QDeadlineTimer(kDispatcherStopTimeout))) {
        Log::error(
            QStringLiteral("[jobs] %1: the last dispatcher did not end; leaving it behind").arg(m_name));
        (void)m_dispatcher.release();
    }
    m_dispatcher.reset(QThread::create([scheduler = m_scheduler] { scheduler->dispatchLoop(); }));
    m_dispatcher->setObjectName(m_name + QStringLiteral(" dispatcher"));
    m_dispatcher->start();
}

JobManager::~JobManager()
{
    m_scheduler->close();
    if (!m_scheduler->waitForAll(m_shutdownTimeout.load())) {
        Log::warning(QStringLiteral("[jobs] %1: %2 job(s) still running at shutdown; cancelling them")
                         .arg(m_name)
                         .arg(m_scheduler->jobCount()));
        m_scheduler->cancelAll();
        m_scheduler->waitForAll(kRemovalGrace);
    }
    m_scheduler->stopDispatching();
    {
        const std::lock_guard guard(m_dispatcherLock);
        if (m_dispatcher && !m_dispatcher->wait(QDeadlineTimer(kDispatcherStopTimeout))) {
            Log::error(
                QStringLiteral("[jobs] %1: the dispatcher did not stop; leaving it behind").arg(m_name));
            (void)m_dispatcher.release();
        }
    }
    m_scheduler->detachPool();
    if (!m_pool->waitForDone(int(kRemovalGrace.count()))) {
        // A call that never returns cannot be stopped from here. Its thread keeps
        // the scheduler and the job alive; the pool is left to it.
        Log::warning(QStringLiteral("[jobs] %1: leaving busy worker threads behind").arg(m_name));
        (void)m_pool.release();
    }
}

quint64 JobManager::schedule(const JobDescription& description)
{
    auto job = m_creator ? m_creator->create(description.type(), description.params()) : nullptr;
    if (!job) {
        Log::error(QStringLiteral("[jobs] %1: no job could be made for the type \"%2\"")
                       .arg(m_name, description.type()));
        return 0;
    }
    const quint64 id = m_scheduler->add(description, std::move(job));
    if (id != 0)
        ensureDispatcher();
    return id;
}

bool JobManager::cancel(quint64 id)
{
    return m_scheduler->cancel(id);
}

int JobManager::cancelTag(const QString& tag)
{
    return m_scheduler->cancelTagged(tag);
}

int JobManager::cancelAll()
{
    return m_scheduler->cancelAll();
}

int JobManager::retryWaitingNow()
{
    return m_scheduler->retryWaitingNow();
}

void JobManager::setSuspended(bool suspended)
{
    m_scheduler->setSuspended(suspended);
}

bool JobManager::isSuspended() const
{
    return m_scheduler->isSuspended();
}

bool JobManager::waitForAll(std::chrono::milliseconds timeout)
{
    return m_scheduler->waitForAll(timeout);
}

QMap<QString, QStringList> JobManager::jobTypesByQueue() const
{
    return m_scheduler->jobTypesByQueue();
}

int JobManager::jobCount() const
{
    return m_scheduler->jobCount();
}
