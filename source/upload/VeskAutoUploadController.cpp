/*
 * Offers automatic upload after a new screenshot turns up in a watched folder. Folder events
 * restart a short timer, the timer starts a scan on a background thread, and the scan's result is
 * applied on the main thread. A found screenshot ends listening and opens a modal alert, whose
 * answer starts the upload prompt, sets a reminder and listens again, or ends the matter. The
 * stored preferences decide whether listening starts and whether a check goes ahead, so they must
 * be written before listening is restarted.
 */
#include "upload/VeskAutoUploadController.h"

#include "foundation/AnalyticsReporter.h"
#include "foundation/KivraConstants.h"
#include "foundation/KivraNotificationNames.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/windows/KivraAlert.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NetworkReachability.h"
#include "platform/NotificationCenter.h"
#include "platform/desktop/DirectoryWatcher.h"
#include "service/VSKAccount.h"
#include "service/VeskAccountController.h"
#include "upload/ScreenshotFileStatus.h"
#include "upload/VeskAutoUploadPromptWindowController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

namespace {

// Stands for "no account" in the stored preference, so that a missing account can be compared like
// any other uid.
const QString NoUid = QStringLiteral("(null)");

// Replacements for the clock and the network state; an empty function means the real source is
// used. Access goes through the lock.
struct TestHooks
{
    QMutex lock;
    std::function<QDateTime()> clock;
    std::function<bool()> reachable;
};

TestHooks& testHooks()
{
    static TestHooks hooks;
    return hooks;
}

// Never returns an empty text: a null account and an account without a uid both give the
// placeholder.
QString uidText(const std::shared_ptr<VSKAccount>& account)
{
    const QString uid = account ? account->uid() : QString();
    return uid.isEmpty() ? NoUid : uid;
}

} // namespace

VeskAutoUploadController& VeskAutoUploadController::sharedController()
{
    static VeskAutoUploadController* controller = new VeskAutoUploadController; // lives until exit
    return *controller;
}

// The timer is single-shot, so a check runs once per scheduling. The observer is registered under
// this object, which is the key the destructor removes it by.
VeskAutoUploadController::VeskAutoUploadController()
{
    m_pendingCheck.setSingleShot(true);
    connect(&m_pendingCheck, &QTimer::timeout, this, &VeskAutoUploadController::checkForNewScreenshot);
    NotificationCenter::defaultCenter().addObserver(
        KivraNotificationNames::AccountDidAuthenticate,
        [this](const Notification& notification) {
            accountDidAuthenticate(notification.object.value<std::shared_ptr<VSKAccount>>());
        },
        this);
}

VeskAutoUploadController::~VeskAutoUploadController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    stopListeningForScreenshots();
}

QDateTime VeskAutoUploadController::now()
{
    // The replacement clock runs while the lock is held, so it must not call back into now() or
    // the testing setters.
    QMutexLocker locker(&testHooks().lock);
    return testHooks().clock ? testHooks().clock() : QDateTime::currentDateTimeUtc();
}

void VeskAutoUploadController::setClockForTesting(std::function<QDateTime()> clock)
{
    QMutexLocker locker(&testHooks().lock);
    testHooks().clock = std::move(clock);
}

void VeskAutoUploadController::setReachabilityForTesting(std::function<bool()> reachable)
{
    QMutexLocker locker(&testHooks().lock);
    testHooks().reachable = std::move(reachable);
}

bool VeskAutoUploadController::isNetworkReachable()
{
    {
        QMutexLocker locker(&testHooks().lock);
        if (testHooks().reachable)
            return testHooks().reachable();
    }
    // When no network information is available the network counts as reachable, so checks are not
    // blocked for lack of it.
    const NetworkReachability* network = NetworkReachability::shared();
    return !network || network->isReachable();
}

QString VeskAutoUploadController::systemScreenshotDirectory()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty()) {
        const QString screenshots = QDir(pictures).filePath(QStringLiteral("Screenshots"));
        if (QFileInfo(screenshots).isDir())
            return screenshots;
        if (QFileInfo(pictures).isDir())
            return pictures;
    }
    // The last resort is returned without checking that it exists; a missing folder shows up when
    // the watch is opened.
    return QDir(QDir::homePath()).filePath(QStringLiteral("Desktop"));
}

// ---- Listening

void VeskAutoUploadController::beginListeningForScreenshots()
{
    // Starting always begins from a clean state, so a repeated call replaces the running watch and
    // takes a new listing.
    stopListeningForScreenshots();
    // A stored remind date lets listening start even while its time has not come;
    // checkForNewScreenshot then holds the offer back until it has.
    if (VeskPreferences::shouldAutouploadScreenshots() ||
        (!VeskPreferences::shouldShowAutoUploadPrompt() &&
         !VeskPreferences::autouploadScreenshotsRemindDate().isValid())) {
        Log::info(
            QStringLiteral("[autoupload] not monitoring for screenshots: auto-upload is on or the prompt "
                           "was already answered"));
        return;
    }
    // The set-up carries this number with it. If listening is stopped or restarted meanwhile, the
    // member moves on and the set-up is discarded on arrival.
    const quint64 generation = ++m_listenGeneration;
    const QString folder = systemScreenshotDirectory();
    QPointer<VeskAutoUploadController> self(this);
    Dispatch::background([self, generation, folder] {
        // Listing and opening the folder may block, so both happen off the main thread. The
        // listing and descriptor travel in shared pointers, which lets the closures pass them on
        // without copying their contents.
        auto listing = std::make_shared<ScreenshotFolderScan::Listing>(ScreenshotFolderScan::list(folder));
        const QDateTime start = ScreenshotFileStatus::fileSystemNow();
        auto descriptor = std::make_shared<DirectoryWatcher::Descriptor>(
            DirectoryWatcher::openWatch(folder, DirectoryWatcher::Events::AnyChange));
        Dispatch::onMainThread([self, generation, folder, listing, start, descriptor] {
            // For example, a set-up started with generation 2 is dropped if a stop has moved the
            // member to 3.
            if (!self || self->m_listenGeneration != generation) {
                Log::info(QStringLiteral(
                    "[autoupload] not monitoring for screenshots: listener was stopped while setting up"));
                return; // the descriptor closes with its last owner
            }
            if (!descriptor->isValid()) {
                Log::warning(
                    QStringLiteral("[autoupload] not monitoring for screenshots: can't open folder %1 "
                                   "(access denied or missing)")
                        .arg(folder));
                return;
            }
            auto watcher = std::make_unique<DirectoryWatcher>();
            // Kept for comparison only: an event from a watcher that has since been replaced no
            // longer matches the current one and schedules nothing.
            DirectoryWatcher* raw = watcher.get();
            watcher->adopt(std::move(*descriptor), folder, [self, raw](DirectoryWatcher*) {
                if (self && self->m_watcher.get() == raw)
                    self->scheduleCheckAfterDelay(CheckDelayMs);
            });
            self->m_watcher = std::move(watcher);
            self->m_watchedDirectory = folder;
            self->m_listenStartDate = start;
            self->m_entriesAtStart = std::move(*listing);
            self->m_entriesCheckedForMetadata.clear();
            Log::info(
                QStringLiteral("[autoupload] monitoring for screenshots started in %1 (%2 existing entries)")
                    .arg(folder)
                    .arg(self->m_entriesAtStart.names.size()));
            emit self->listeningChanged(true);
        });
    });
}

void VeskAutoUploadController::stopListeningForScreenshots()
{
    // Moved even when nothing is being watched, because a set-up may still be under way in the
    // background and must not take effect.
    ++m_listenGeneration;
    cancelPendingCheck();
    // Remembered before the watcher goes, so the signal is sent only for a real change from
    // listening to not listening.
    const bool wasListening = m_watcher != nullptr;
    if (m_watcher)
        m_watcher->stop();
    m_watcher.reset();
    m_watchedDirectory.clear();
    m_listenStartDate = QDateTime();
    m_entriesAtStart = {};
    m_entriesCheckedForMetadata.clear();
    if (wasListening)
        emit listeningChanged(false);
}

void VeskAutoUploadController::scheduleCheckAfterDelay(int milliseconds)
{
    // Starting a running timer restarts it, so a burst of events leads to one check: events at 0,
    // 200 and 400 ms with a delay of 500 give a single check at 900 ms.
    m_pendingCheck.start(milliseconds);
}

void VeskAutoUploadController::cancelPendingCheck()
{
    m_pendingCheck.stop();
}

// ---- Looking for a new screenshot

void VeskAutoUploadController::checkForNewScreenshot()
{
    // Nothing is rescheduled here; the next folder event brings another check.
    if (!m_watcher || !VeskAccountController::hasValidAccount() || !isNetworkReachable()) {
        emit checkFinished();
        return;
    }
    // The preferences are read again because they may have changed since listening began. After
    // "remind me later" the prompt is disallowed and the date lies ahead, so checks end here until
    // that date has passed.
    const QDateTime remind = VeskPreferences::autouploadScreenshotsRemindDate();
    const bool remindPassed = remind.isValid() && now() >= remind;
    if (VeskPreferences::shouldAutouploadScreenshots() ||
        (!VeskPreferences::shouldShowAutoUploadPrompt() && !remindPassed)) {
        emit checkFinished();
        return;
    }
    const quint64 generation = m_listenGeneration;
    QPointer<VeskAutoUploadController> self(this);
    // The scan works on copies of the members, so the background thread does not touch the
    // controller's state.
    Dispatch::background([self, generation, folder = m_watchedDirectory, atStart = m_entriesAtStart,
                          start = m_listenStartDate, checked = m_entriesCheckedForMetadata] {
        const auto result = ScreenshotFolderScan::findNewScreenshot(folder, atStart, start, checked);
        Dispatch::asyncMain([self, generation, result] {
            if (!self)
                return;
            // The result belongs to a watch that has ended; the signal is still sent so that
            // whoever waits for the check is not left hanging.
            if (self->m_listenGeneration != generation || !self->m_watcher) {
                emit self->checkFinished();
                return;
            }
            self->applyCheck(result);
        });
    });
}

void VeskAutoUploadController::applyCheck(const ScreenshotFolderScan::Result& result)
{
    // Remembered for the whole listening period and handed to the next scan as already examined.
    for (const QString& name : result.unmarkedNames)
        m_entriesCheckedForMetadata.insert(name);
    // The retry depends on this scan having reported unmarked names; a scan that reports none
    // schedules nothing, so the retries come to an end.
    if (result.candidate.isEmpty()) {
        // A file may get its mark a moment after it appears: one more look.
        if (!result.unmarkedNames.isEmpty())
            scheduleCheckAfterDelay(RetryDelayMs);
        emit checkFinished();
        return;
    }
    // Such a candidate is passed over without using up the offer, and listening goes on.
    if (result.candidate.contains(QLatin1String("Touch Bar"))) {
        emit checkFinished();
        return;
    }
    // Stored before the alert opens, so the offer counts as made even if the application ends
    // while the alert is up. Choosing a reminder later sets the date again.
    VeskPreferences::avoidShowingAutoUploadPrompt();
    VeskPreferences::setAutouploadScreenshotsRemindDate(QDateTime());
    VeskPreferences::setAutoUploadPromptAccountUid(
        uidText(VeskAccountController::sharedController().account()));
    // The alert runs its own event loop; a watch left active could find another screenshot and
    // open a second alert on top.
    stopListeningForScreenshots();
    emit checkFinished();
    showYouJustTookScreenshotAlert(result.candidate);
}

// ---- The offer

namespace {

// The zero timer fires once the modal loop is running, when there is a window to raise. The alert
// is its context object, so the call is dropped if the alert is gone first.
int runInFront(KivraAlert& alert)
{
    // Bring the application to the front: the alert comes up raised and active.
    QTimer::singleShot(0, &alert, [&alert] {
        alert.raise();
        alert.activateWindow();
    });
    return alert.runModal();
}

} // namespace

void VeskAutoUploadController::showYouJustTookScreenshotAlert(const QString& path)
{
    // Only this first alert is counted as the prompt being opened; the wrong-folder alert below
    // reports nothing until it is answered.
    AnalyticsReporter::shared().trackEvent(KivraConstants::TrackIdScreenshotsAutoUploadPromptOpened, {},
                                           QString());
    const auto alert = KivraAlert::justTookAScreenshotAlert();
    const int response = runInFront(*alert);
    handlePromptResponse(response, QStringLiteral("main"), path);
}

void VeskAutoUploadController::showIncorrectFolderAlertForScreenshotAtPath(const QString& path)
{
    const auto alert = KivraAlert::noScreenshotsInFolderAlert();
    const int response = runInFront(*alert);
    handlePromptResponse(response, QStringLiteral("error"), path);
}

// Serves both alerts; the step, "main" or "error", tells the analytics which one was answered. Any
// other response changes nothing, so after the first alert listening stays off and the offer stays
// marked as made.
void VeskAutoUploadController::handlePromptResponse(int response, const QString& step, const QString& path)
{
    switch (response) {
    case KivraAlert::FirstButtonReturn:
        startAutoUploadForScreenshotAtPath(path);
        break;
    case KivraAlert::SecondButtonReturn:
        remindMeLaterFromStep(step);
        break;
    case KivraAlert::ThirdButtonReturn:
        dismissPromptFromStep(step);
        break;
    default:
        break;
    }
}

void VeskAutoUploadController::startAutoUploadForScreenshotAtPath(const QString& path)
{
    // A prompt window that is still open is reused with the new path; a closed one is discarded
    // and a new one made.
    if (m_promptViewController && m_promptViewController->isClosed())
        dismissPromptWindow();
    if (!m_promptViewController)
        m_promptViewController = std::make_unique<VeskAutoUploadPromptWindowController>();
    m_promptViewController->setTriggeringPath(path);
    QPointer<VeskAutoUploadController> self(this);
    // The window may report a wrong folder later, so the handler keeps its own copy of the path
    // and checks that the controller still exists.
    m_promptViewController->setIncorrectFolderHandler([self, path] {
        if (self)
            self->showIncorrectFolderAlertForScreenshotAtPath(path);
    });
    m_promptViewController->startAutoUpload();
}

void VeskAutoUploadController::remindMeLaterFromStep(const QString& step)
{
    // The date must be stored before listening restarts. The offer has already been marked as
    // made, so without a date beginListeningForScreenshots would refuse to start. An answer at
    // 10:00 UTC sets 10:00 UTC the next day.
    VeskPreferences::setAutouploadScreenshotsRemindDate(now().addSecs(RemindLaterSeconds));
    AnalyticsReporter::shared().trackEvent(KivraConstants::TrackIdScreenshotsAutoUploadRemindMeLater,
                                           {{QStringLiteral("step"), step}}, QString());
    dismissPromptWindow();
    beginListeningForScreenshots();
}

// Leaves the remind date unset, so with the offer already marked as made a later start of
// listening is refused.
void VeskAutoUploadController::dismissPromptFromStep(const QString& step)
{
    AnalyticsReporter::shared().trackEvent(KivraConstants::TrackIdScreenshotsAutoUploadCancel,
                                           {{QStringLiteral("step"), step}}, QString());
    dismissPromptWindow();
}

void VeskAutoUploadController::dismissPromptWindow()
{
    if (!m_promptViewController)
        return;
    // The prompt may be what called us (its folder check runs the alert that
    // led here): it goes once the call has returned.
    VeskAutoUploadPromptWindowController* prompt = m_promptViewController.release();
    // The member is already empty at this point, so a call back into this method during the close
    // finds nothing and returns.
    prompt->close();
    prompt->deleteLater();
}

// ---- Accounts

void VeskAutoUploadController::accountDidAuthenticate(const std::shared_ptr<VSKAccount>& account)
{
    // Reduced to text here, so the account object itself is not carried to the main thread.
    const QString uid = uidText(account);
    QPointer<VeskAutoUploadController> self(this);
    Dispatch::onMainThread([self, uid] {
        if (!self)
            return;
        // An empty preference is read as "no account". A first sign-in as "u1" therefore differs
        // from the stored value and counts as a change of account.
        QString stored = VeskPreferences::autoUploadPromptAccountUid();
        if (stored.isEmpty())
            stored = NoUid;
        // Another account gets the offer afresh: with "u1" stored, signing in as "u2" allows the
        // prompt and clears the date, while "u1" again keeps the earlier answer. Nothing is reset
        // while automatic upload is on.
        if (!uid.isEmpty() && !stored.isEmpty() && uid != stored &&
            !VeskPreferences::shouldAutouploadScreenshots()) {
            VeskPreferences::allowShowingAutoUploadPrompt();
            VeskPreferences::setAutouploadScreenshotsRemindDate(QDateTime());
        }
        // Runs after the reset because it reads those preferences to decide whether to listen.
        self->beginListeningForScreenshots();
    });
}
