/*
 * Keeps one process-wide DisplaySleep behind static calls: it is created on first need with the
 * application object as parent, and a QPointer tracks it, so its destruction there reads as null
 * instead of dangling.
 */
#include "recordings/SleepPreventer.h"

#include "platform/Log.h"
#include "platform/desktop/DisplaySleep.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

QPointer<DisplaySleep>& instance()
{
    static QPointer<DisplaySleep> displaySleep;
    return displaySleep;
}

} // namespace

DisplaySleep& SleepPreventer::displaySleep()
{
    QPointer<DisplaySleep>& current = instance();
    if (!current)
        current = new DisplaySleep(QCoreApplication::instance());
    return *current;
}

void SleepPreventer::preventSleep(const QString& reason)
{
    displaySleep().inhibit(reason, [](bool ok, const QString& error) {
        if (!ok)
            Log::error(QStringLiteral("Failure to prevent sleep, error: ") + error);
    });
}

void SleepPreventer::allowSleep()
{
    // Goes through instance() rather than displaySleep(), so a release without an earlier request
    // creates nothing.
    if (instance())
        instance()->uninhibit();
}

bool SleepPreventer::isPreventingSleep()
{
    return instance() && instance()->isInhibited();
}

void SleepPreventer::useBus(const QDBusConnection& bus)
{
    QPointer<DisplaySleep>& current = instance();
    delete current.data();
    current = new DisplaySleep(bus, QCoreApplication::instance());
}
