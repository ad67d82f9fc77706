#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QWaitCondition>

#include <deque>
#include <functional>

// Named operations run on threads of the queue's own, at most a given number at
// a time, in the order they were added. Operations still waiting can be
// cancelled; a running one always finishes. Safe on any thread.
class OperationQueue
{
public:
    OperationQueue(const QString& label, int maxConcurrent);
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    void add(const QString& name, std::function<void()> work);
    // Adds it unless one of that name waits or runs; answers whether it did.
    bool addUnlessPresent(const QString& name, std::function<void()> work);
    // An operation of that name is waiting or running.
    bool contains(const QString& name) const;
    // Drops the waiting operations; answers how many.
    int cancelWaiting();
    // Waits until nothing waits or runs; false on time-out.
    bool waitForDone(int timeoutMs);
    int maxConcurrent() const { return m_max; }

private:
    struct Operation
    {
        QString name;
        std::function<void()> work;
    };

    bool containsLocked(const QString& name) const;
    void startWaiting();
    void finished(const QString& name);

    const int m_max;
    mutable QMutex m_lock;
    QWaitCondition m_idle;
    std::deque<Operation> m_waiting;
    QStringList m_running;
    QThreadPool m_pool;
};
