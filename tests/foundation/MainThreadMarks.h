#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QTest>
#include <QTimer>

#include <memory>

// Waits that stand behind what the code under test already handed to the main
// thread, for checks that something did NOT happen: once the mark is reached,
// what was queued or timed before it has run, however busy the machine is.
class MainThreadMarks
{
public:
    // Everything queued to the main thread before the call has run, zero-time
    // timers included; with more rounds, also what that queued in turn.
    static bool waitForQueued(int rounds = 1, int timeoutMs = 10000)
    {
        for (int round = 0; round < rounds; ++round) {
            auto queued = std::make_shared<bool>(false);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [queued] { *queued = true; }, Qt::QueuedConnection);
            auto timed = std::make_shared<bool>(false);
            QTimer::singleShot(0, Qt::PreciseTimer, QCoreApplication::instance(), [timed] { *timed = true; });
            if (!QTest::qWaitFor([&] { return *queued && *timed; }, timeoutMs))
                return false;
        }
        return true;
    }

    // Every main-thread timer falling due before `milliseconds` from now has
    // fired: timers fire in the order they fall due, and the mark is one.
    static bool waitPastTimers(int milliseconds, int timeoutMs = 10000)
    {
        auto reached = std::make_shared<bool>(false);
        QTimer::singleShot(milliseconds, Qt::PreciseTimer, QCoreApplication::instance(),
                           [reached] { *reached = true; });
        return QTest::qWaitFor([&] { return *reached; }, milliseconds + timeoutMs);
    }
};
