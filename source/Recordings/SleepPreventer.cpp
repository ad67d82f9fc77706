/*
 * Ignores requests to prevent or allow sleep, and isPreventingSleep() answers false.
 */
#include "SleepPreventer.h"

#include "DisplaySleep.h"

void SleepPreventer::preventSleep(const QString&) {}
void SleepPreventer::allowSleep() {}
bool SleepPreventer::isPreventingSleep()
{
    return false;
}
void SleepPreventer::useBus(const QDBusConnection&) {}
