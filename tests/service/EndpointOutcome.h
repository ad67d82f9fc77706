#pragma once

#include "foundation/PlatformError.h"

#include <QCoreApplication>
#include <QMutex>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>

// What an endpoint operation handed its completion: the result (V is the
// completion's first parameter type), the error, the thread it ran on and how
// often it ran.
template <typename V> class EndpointOutcome
{
public:
    std::function<void(V, std::optional<PlatformError>)> completion() const
    {
        return [state = m_state](V value, std::optional<PlatformError> error) {
            QMutexLocker locker(&state->lock);
            state->value = std::move(value);
            state->error = std::move(error);
            state->thread = QThread::currentThread();
            ++state->calls;
        };
    }

    // Pumps the main thread until the completion ran (at most the time given).
    bool wait(int timeoutMs = 20000) const
    {
        return QTest::qWaitFor([this] { return calls() > 0; }, timeoutMs);
    }

    int calls() const
    {
        return locked([](const State& s) { return s.calls; });
    }
    V value() const
    {
        return locked([](const State& s) { return s.value; });
    }
    std::optional<PlatformError> error() const
    {
        return locked([](const State& s) { return s.error; });
    }
    bool onMainThread() const
    {
        return locked([](const State& s) { return s.thread == QCoreApplication::instance()->thread(); });
    }
    QString domain() const
    {
        const auto e = error();
        return e ? e->domain : QString();
    }

private:
    struct State
    {
        QMutex lock;
        V value{};
        std::optional<PlatformError> error;
        QThread* thread = nullptr;
        int calls = 0;
    };
    template <typename F> auto locked(F read) const
    {
        QMutexLocker locker(&m_state->lock);
        return read(*m_state);
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};
