#pragma once

// Whether the pool thread a piece of work ran on has ended since: the work
// calls watchCurrentThread(), the test waits for the end with a time limit.
#include <QObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

class PoolThreadEnd
{
public:
    // From inside the work, on the pool's thread.
    static std::shared_ptr<PoolThreadEnd> watchCurrentThread()
    {
        auto watch = std::make_shared<PoolThreadEnd>();
        QThread* const thread = QThread::currentThread();
        // Emitted by the thread itself as its run ends.
        QObject::connect(
            thread, &QThread::finished, thread,
            [watch] {
                const std::lock_guard lock(watch->m_mutex);
                watch->m_ended = true;
                watch->m_changed.notify_all();
            },
            Qt::DirectConnection);
        return watch;
    }

    // True once the thread has ended, false when the time ran out first.
    bool waitForEnd(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [this] { return m_ended; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ended = false;
};
