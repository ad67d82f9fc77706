/*
 * Runs named jobs on a private thread pool and keeps its own list of waiting jobs, so that those
 * not yet begun can still be dropped. New jobs go to the back of that list; startWaiting() moves
 * them from the front to the pool while fewer than m_max run, and finished() calls it again as
 * each job ends. One mutex guards both lists, and m_idle wakes the threads in waitForDone() to
 * look again.
 */
#include "dropsui/client/OperationQueue.h"

#include "platform/Dispatch.h"

#include <QDeadlineTimer>

OperationQueue::OperationQueue(const QString& label, int maxConcurrent) : m_max(qMax(1, maxConcurrent))
{
    m_pool.setObjectName(label);
    m_pool.setMaxThreadCount(m_max);
    // Its threads end soon after the last operation: an idle Kivra keeps none.
    m_pool.setExpiryTimeout(Dispatch::IdleThreadExpiryMs);
}

OperationQueue::~OperationQueue()
{
    // The waiting jobs must go first, or each job that ends would start the next one during the
    // wait.
    cancelWaiting();
    waitForDone(30000);
    m_pool.waitForDone(1000);
}

void OperationQueue::add(const QString& name, std::function<void()> work)
{
    {
        QMutexLocker locker(&m_lock);
        m_waiting.push_back({name, std::move(work)});
    }
    startWaiting();
}

bool OperationQueue::addUnlessPresent(const QString& name, std::function<void()> work)
{
    {
        QMutexLocker locker(&m_lock);
        if (containsLocked(name))
            return false;
        m_waiting.push_back({name, std::move(work)});
    }
    startWaiting();
    return true;
}

bool OperationQueue::contains(const QString& name) const
{
    QMutexLocker locker(&m_lock);
    return containsLocked(name);
}

bool OperationQueue::containsLocked(const QString& name) const
{
    if (m_running.contains(name))
        return true;
    for (const Operation& operation : m_waiting)
        if (operation.name == name)
            return true;
    return false;
}

int OperationQueue::cancelWaiting()
{
    QMutexLocker locker(&m_lock);
    const int count = int(m_waiting.size());
    m_waiting.clear();
    m_idle.wakeAll();
    return count;
}

bool OperationQueue::waitForDone(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QMutexLocker locker(&m_lock);
    while (!m_waiting.empty() || !m_running.isEmpty()) {
        if (!m_idle.wait(&m_lock, deadline))
            return false;
    }
    return true;
}

void OperationQueue::startWaiting()
{
    QMutexLocker locker(&m_lock);
    while (m_running.size() < m_max && !m_waiting.empty()) {
        Operation operation = std::move(m_waiting.front());
        m_waiting.pop_front();
        // The name enters m_running under the same lock that takes the job from m_waiting, so
        // contains() and waitForDone() cannot miss it in between.
        m_running.append(operation.name);
        m_pool.start([this, operation = std::move(operation)] {
            operation.work();
            finished(operation.name);
        });
    }
}

void OperationQueue::finished(const QString& name)
{
    {
        QMutexLocker locker(&m_lock);
        // add() allows two jobs of one name; removing a single entry keeps the other one counted.
        m_running.removeOne(name);
        m_idle.wakeAll();
    }
    startWaiting();
}
