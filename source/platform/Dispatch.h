#pragma once

#include <QString>

#include <functional>
#include <memory>

class QObject;
class QThreadPool;

// Moving work between threads. The Qt main thread is the application's main
// thread; background work runs on the global thread pool or on a serial queue.
class Dispatch
{
public:
    static bool isMainThread();
    // Runs at once when called on the main thread, else queues it there.
    static void onMainThread(std::function<void()> work);
    // Always queues to the main thread, even from the main thread.
    static void asyncMain(std::function<void()> work);
    // The same two for work on behalf of an object that lives on the main
    // thread (and is alive when the call is made): queued work goes through
    // QMetaObject::invokeMethod on the object, so it is dropped when the object
    // is deleted before it runs. A null object runs nothing.
    static void onMainThread(QObject* context, std::function<void()> work);
    static void asyncMain(QObject* context, std::function<void()> work);
    // Queues to the main thread after a delay in milliseconds.
    static void afterOnMain(int milliseconds, std::function<void()> work);
    // Runs on the global background pool.
    static void background(std::function<void()> work);

    // How long a pool's thread waits for more work before it ends: an idle
    // tray application keeps no worker threads. Every pool of ours takes it
    // (the global one, serial queues, job managers, operation queues); so does
    // the work Qt itself hands to the global pool (the raster engine splits
    // large fills of a repaint over it). Starting a thread again costs tens of
    // microseconds, so a burst of work keeps its threads and a pause ends them.
    static constexpr int IdleThreadExpiryMs = 250;
    // Gives the global pool that expiry (once, at start).
    static void configureGlobalPool();
};

// A named queue that runs one piece of work at a time, in order, on a thread of
// its own.
class SerialQueue
{
public:
    explicit SerialQueue(QString label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    QString label() const { return m_label; }
    void async(std::function<void()> work);
    // Runs the work on the queue and waits for it (at most the given time);
    // answers false when it did not finish in time. Never call it from the queue.
    bool sync(std::function<void()> work, int timeoutMs = 30000);
    // Waits until queued work is done; false on time-out.
    bool waitForDone(int timeoutMs = 30000);

private:
    QString m_label;
    std::unique_ptr<QThreadPool> m_pool;
};
