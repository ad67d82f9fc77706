/*
 * Moves work between threads using Qt's event loop and thread pools. onMainThread() runs work in
 * place when already on the main thread, whereas asyncMain() queues it even there, letting the
 * current call finish first. Queued work needs a running event loop. SerialQueue gets its ordering
 * from a private pool with a single thread.
 */
#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

bool Dispatch::isMainThread()
{
    const auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void Dispatch::onMainThread(std::function<void()> work)
{
    if (isMainThread()) {
        work();
        return;
    }
    asyncMain(std::move(work));
}

void Dispatch::asyncMain(std::function<void()> work)
{
    auto* app = QCoreApplication::instance();
    if (!app) {
        // No application object (early start or a plain test): run in place.
        work();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void Dispatch::onMainThread(QObject* context, std::function<void()> work)
{
    if (!context)
        return;
    if (isMainThread()) {
        work();
        return;
    }
    asyncMain(context, std::move(work));
}

void Dispatch::asyncMain(QObject* context, std::function<void()> work)
{
    if (!context)
        return;
    // The work runs in the thread the context lives in, so the context must belong to the main
    // thread. Work still queued when the context is destroyed is dropped.
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

void Dispatch::afterOnMain(int milliseconds, std::function<void()> work)
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    // The timer is started from the main thread because it needs an event loop, which a pool
    // thread lacks. The delay counts from the moment the main thread gets there.
    QMetaObject::invokeMethod(
        app,
        [milliseconds, work = std::move(work)] {
            QTimer::singleShot(milliseconds, QCoreApplication::instance(), work);
        },
        Qt::QueuedConnection);
}

void Dispatch::background(std::function<void()> work)
{
    QThreadPool::globalInstance()->start(std::move(work));
}

void Dispatch::configureGlobalPool()
{
    QThreadPool::globalInstance()->setExpiryTimeout(IdleThreadExpiryMs);
}

SerialQueue::SerialQueue(QString label) : m_label(std::move(label)), m_pool(std::make_unique<QThreadPool>())
{
    // One thread means that tasks run one at a time, in the order they were queued.
    m_pool->setMaxThreadCount(1);
    m_pool->setExpiryTimeout(Dispatch::IdleThreadExpiryMs);
    m_pool->setObjectName(m_label);
}

SerialQueue::~SerialQueue()
{
    m_pool->waitForDone(30000);
}

void SerialQueue::async(std::function<void()> work)
{
    m_pool->start(std::move(work));
}

bool SerialQueue::sync(std::function<void()> work, int timeoutMs)
{
    // Shared with the task because the caller may time out and leave first. Called from a task of
    // this same queue, the wait cannot succeed, as the only thread is the one waiting.
    auto done = std::make_shared<QSemaphore>(0);
    m_pool->start([work = std::move(work), done] {
        work();
        done->release();
    });
    // False means not finished in time; the work is not cancelled, so it must not refer to the
    // caller's local variables.
    return done->tryAcquire(1, timeoutMs);
}

bool SerialQueue::waitForDone(int timeoutMs)
{
    // The empty task runs after everything queued before it; work queued later is not waited for.
    return sync([] {}, timeoutMs);
}
