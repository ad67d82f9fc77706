#pragma once

#include <QDBusConnection>
#include <QString>

#include <memory>

class DisplaySleep;

// Keeps the display awake while a recording runs. When the session cannot
// (no screen saver service), it logs "Failure to prevent sleep, error: " and
// the recording goes on. Main thread.
class SleepPreventer
{
public:
    static void preventSleep(const QString& reason);
    static void allowSleep();
    static bool isPreventingSleep();

    // Uses that bus from now on (a test's own bus); releases what was held.
    static void useBus(const QDBusConnection& bus);

private:
    static DisplaySleep& displaySleep();
};
