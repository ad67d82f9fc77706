#include "capture/PendingImageRead.h"

#include "platform/Dispatch.h"

#include <QSemaphore>

#include <atomic>

struct PendingImageRead::State
{
    explicit State(QString file) : path(std::move(file)) {}

    const QString path;
    // Whoever sets it first reads the file (or, the owner, gives it up).
    std::atomic<bool> claimed{false};
    QImage image;
    // Released by the pool thread once `image` is written.
    QSemaphore done;
};

PendingImageRead::PendingImageRead(QString path) : m_state(std::make_shared<State>(std::move(path)))
{
    Dispatch::background([state = m_state] {
        if (state->claimed.exchange(true))
            return;
        state->image = QImage(state->path);
        state->done.release();
    });
}

PendingImageRead::~PendingImageRead()
{
    // Not taken: a pool thread that has not started yet reads nothing.
    if (m_state)
        m_state->claimed.store(true);
}

QImage PendingImageRead::take()
{
    if (!m_state)
        return QImage();
    const std::shared_ptr<State> state = std::move(m_state);
    if (!state->claimed.exchange(true))
        return QImage(state->path);
    if (!state->done.tryAcquire(1, TimeLimitMs))
        return QImage();
    return state->image;
}
