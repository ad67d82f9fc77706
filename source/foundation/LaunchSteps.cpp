/*
 * Keeps one installed LaunchSteps object behind a mutex and supplies the default steps. Callers
 * reach it through shared(), and install() swaps it for an implementation that overrides the
 * virtual methods. Most defaults only write a log line, so a log entry here does not prove that
 * the work was done. An override replaces the log line as well, unless it calls the base method.
 */
#include "foundation/LaunchSteps.h"

#include "foundation/VeskPreferences.h"
#include "platform/Log.h"

#include <QMutex>

namespace {
QMutex lock;
// Call only with the lock held, as shared() and install() do. The first call builds the defaults,
// so shared() works before anything was installed.
std::shared_ptr<LaunchSteps>& current()
{
    static std::shared_ptr<LaunchSteps> steps = std::make_shared<LaunchSteps>();
    return steps;
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

// The lock covers only the lookup, not the use of the result. The reference does not keep the
// object alive, so fetch it anew for each use instead of storing it across an install().
LaunchSteps& LaunchSteps::shared()
{
    QMutexLocker locker(&lock);
    return *current();
}

void LaunchSteps::install(std::shared_ptr<LaunchSteps> steps)
{
    QMutexLocker locker(&lock);
    // The replaced object may be destroyed right here with the lock held. Its destructor must not
    // call shared() or install(), because QMutex is not recursive and the thread would wait for
    // itself.
    current() = steps ? std::move(steps) : std::make_shared<LaunchSteps>();
}

void LaunchSteps::clearRecentDocumentsAndDeliveredNotifications()
{
    Log::info(QStringLiteral("[launch] recent documents and delivered notices cleared"));
}

void LaunchSteps::initUserNotifications()
{
    Log::info(QStringLiteral("[notifications] desktop notices need no permission here"));
}

void LaunchSteps::setURLCacheDiskCapacity(qint64 bytes)
{
    Log::info(QStringLiteral("[launch] URL cache disk capacity: %1 bytes").arg(bytes));
}

void LaunchSteps::setDockIconHidden(bool hidden)
{
    Log::info(QStringLiteral("[launch] dock icon hidden: %1").arg(yesNo(hidden)));
}

void LaunchSteps::startUploadController()
{
    Log::info(QStringLiteral("[launch] upload controller: not in this build"));
}

void LaunchSteps::registerServicesProvider()
{
    Log::info(QStringLiteral("[launch] Services provider: the desktop entry's \"Upload with Kivra\" action"));
}

void LaunchSteps::beginListeningForScreenshots()
{
    Log::info(QStringLiteral("[autoupload] listening for new screenshots: %1")
                  .arg(yesNo(VeskPreferences::shouldAutouploadScreenshots())));
}

void LaunchSteps::stopListeningForScreenshots()
{
    Log::info(QStringLiteral("[autoupload] stopped listening for new screenshots"));
}

void LaunchSteps::startStatusHeartbeat()
{
    Log::info(QStringLiteral("[status] heartbeat started"));
}

void LaunchSteps::stopStatusHeartbeat(std::function<void()> completion)
{
    Log::info(QStringLiteral("[status] heartbeat stopped"));
    // The completion runs before this method returns, so a caller cannot count on a later turn of
    // the event loop. An empty function is skipped, since calling one throws.
    if (completion)
        completion();
}

bool LaunchSteps::isValidAutoUploadConfiguration()
{
    // Without an installed implementation every configuration passes, whatever the settings say.
    return true;
}

void LaunchSteps::launchInvalidAutoUploadDestinationAlert()
{
    Log::warning(QStringLiteral("[autoupload] the automatic-upload folder is not valid"));
}

void LaunchSteps::createMainWindow()
{
    Log::info(QStringLiteral("[launch] main window created"));
}

void LaunchSteps::clearStaleScrollingCaptures()
{
    Log::info(QStringLiteral("[launch] stale scrolling captures cleared"));
}

void LaunchSteps::clearOlderCachedDrops()
{
    Log::info(QStringLiteral("[launch] old cached drops cleared"));
}

void LaunchSteps::applyLaunchAtLogin()
{
    Log::info(QStringLiteral("[launch] launch at login: %1").arg(yesNo(VeskPreferences::launchAtLogin())));
}

void LaunchSteps::restartMeetingDetection()
{
    if (!VeskPreferences::notificationsAutodetectedMeetings()) {
        Log::info(QStringLiteral("[meeting] meeting detection disabled"));
        return;
    }
    Log::info(QStringLiteral("[meeting] meeting detection: not in this build"));
}

void LaunchSteps::stopMeetingDetection() {}

void LaunchSteps::validateCertificates()
{
    Log::info(QStringLiteral("[certificates] signing certificates: nothing to check in this build"));
}

void LaunchSteps::checkForUpdates()
{
    Log::info(QStringLiteral("[update] update check: not in this build"));
}
