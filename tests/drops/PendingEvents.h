#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>

// What the main thread has queued for itself (posted events and calls, timers
// already due, the layouts and updates they start in turn), run until a pass
// finds nothing left, however long each pass takes. Timers not yet due stay.
namespace PendingEvents {

inline void run()
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    for (int pass = 0; pass < 1000 && dispatcher && dispatcher->processEvents(QEventLoop::AllEvents); ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace PendingEvents
