/*
 * Keeps the signed-in account for the whole process and ties it to the API clients, push client,
 * stored tokens, hotkeys and upload monitors. The first sharedController() call restores the
 * archived account and its tokens, starts a push client and asks the service for fresh data.
 * Refreshed and newly authenticated accounts go through updateAccount, which publishes the account
 * with setAccount and then archives it; a null account leads to removeAccount instead. m_lock
 * guards the account, the push client and the pushed values, while sharedLock guards only the
 * instance.
 */
#include "service/VeskAccountController.h"

#include "foundation/AccountStatus.h"
#include "foundation/CommandServices.h"
#include "foundation/KivraNotificationNames.h"
#include "foundation/SessionServices.h"
#include "foundation/UploadServices.h"
#include "foundation/VeskPreferences.h"
#include "foundation/WindowServices.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "service/SecureTokenManager.h"
#include "service/VSKAPIClient.h"
#include "service/VSKAPIv5.h"
#include "service/VeskKeychain.h"
#include "service/VeskPusherClient.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <mutex>

namespace {
std::unique_ptr<VeskAccountController>& sharedInstance()
{
    static std::unique_ptr<VeskAccountController> instance;
    return instance;
}

QMutex& sharedLock()
{
    static QMutex lock;
    return lock;
}

std::function<double()>& uptimeProvider()
{
    static std::function<double()> provider;
    return provider;
}

// The paid-plan answer for everything that asks the foundation.
class ControllerAccountStatus final : public AccountStatus
{
public:
    bool isProAccount() const override { return VeskAccountController::isProAccount(); }
    QString userId() const override
    {
        const auto account = VeskAccountController::sharedController().account();
        return account ? account->uid() : QString();
    }
    QString email() const override
    {
        const auto account = VeskAccountController::sharedController().account();
        return account ? account->email() : QString();
    }
};

// The saved account's plan, read once, until the controller is made.
class SavedAccountStatus final : public AccountStatus
{
public:
    // Answers from the account handed in and never calls sharedController(), so asking for the
    // plan or user here does not create the controller.
    explicit SavedAccountStatus(std::shared_ptr<VSKAccount> saved) : m_saved(std::move(saved)) {}
    bool isProAccount() const override
    {
        const auto plan = m_saved ? m_saved->plan() : nullptr;
        return plan && VeskAccountController::isPaidPlanCode(plan->planCode());
    }
    QString userId() const override { return m_saved ? m_saved->uid() : QString(); }
    QString email() const override { return m_saved ? m_saved->email() : QString(); }

private:
    const std::shared_ptr<VSKAccount> m_saved;
};
} // namespace

VeskAccountController& VeskAccountController::sharedController()
{
    QMutexLocker locker(&sharedLock());
    auto& instance = sharedInstance();
    if (!instance) {
        instance.reset(new VeskAccountController());
        static std::once_flag cleanup;
        // The flag outlives the instance, so a controller made again after resetShared() does not
        // register a second routine. The routine runs when the application object is destroyed.
        std::call_once(cleanup, [] { qAddPostRoutine([] { VeskAccountController::resetShared(); }); });
        AccountStatus::install(std::make_shared<ControllerAccountStatus>());
        // sharedLock is not recursive. Loading posts notifications and calls other services, and
        // any of them that reached sharedController() on this thread would deadlock if the lock
        // were still held.
        locker.unlock();
        instance->loadAccount();
    }
    return *instance;
}

void VeskAccountController::installSavedAccountStatus()
{
    {
        QMutexLocker locker(&sharedLock());
        if (sharedInstance())
            return;
    }
    AccountStatus::install(std::make_shared<SavedAccountStatus>(lastUsedAccount()));
}

void VeskAccountController::resetShared()
{
    // Declared outside the locked block so that the controller is destroyed at the end of the
    // function, without sharedLock held and after the status that calls sharedController() has
    // been replaced.
    std::unique_ptr<VeskAccountController> old;
    {
        QMutexLocker locker(&sharedLock());
        old = std::move(sharedInstance());
    }
    AccountStatus::install(nullptr);
}

VeskAccountController::VeskAccountController()
{
    m_observer = NotificationCenter::defaultCenter().addObserver(
        KivraNotificationNames::AccountDidAuthenticate,
        [this](const Notification& notification) {
            // The notification's object has to hold a std::shared_ptr<VSKAccount>. A type that
            // cannot be converted gives a null pointer, which updateAccount treats as a removal.
            accountDidAuthenticate(notification.object.value<std::shared_ptr<VSKAccount>>());
        },
        this);
}

VeskAccountController::~VeskAccountController()
{
    // The observer's callback captures this, so it is removed before anything else is torn down.
    NotificationCenter::defaultCenter().removeObserver(m_observer);
    stopPusher();
}

std::shared_ptr<VSKAccount> VeskAccountController::lastUsedAccount()
{
    const QVariantMap archive = UserDefaults::standard().dictionaryForKey(ArchiveKey);
    return archive.isEmpty() ? nullptr : VSKAccount::fromArchive(archive);
}

bool VeskAccountController::isValidAccount(const std::shared_ptr<VSKAccount>& account)
{
    // An account without an access token counts as not signed in, even when its user id and email
    // are known.
    return account && !account->token().isEmpty();
}

bool VeskAccountController::hasValidAccount()
{
    return isValidAccount(sharedController().account());
}

bool VeskAccountController::isProAccount()
{
    const auto current = sharedController().account();
    const auto plan = current ? current->plan() : nullptr;
    const QString code = plan ? plan->planCode() : QString();
    // This query can also write: a plan without a code is given "free", so later readers of the
    // plan see a definite code.
    if (code.isEmpty()) {
        if (plan)
            plan->setPlanCode(QStringLiteral("free"));
        return false;
    }
    return isPaidPlanCode(code);
}

bool VeskAccountController::isPaidPlanCode(const QString& code)
{
    // Any code containing "free" in lower case is unpaid: "free_trial" gives false, "pro" gives
    // true. An empty code is unpaid too.
    return !code.isEmpty() && !code.contains(QLatin1String("free"));
}

std::shared_ptr<VSKAccount> VeskAccountController::account() const
{
    QMutexLocker locker(&m_lock);
    return m_account;
}

void VeskAccountController::setAccount(std::shared_ptr<VSKAccount> account)
{
    {
        QMutexLocker locker(&m_lock);
        // Compares pointers, not contents. Setting the same object again sends no notification and
        // keeps the pushed values, even if its fields have changed.
        if (m_account == account)
            return;
        // These values were pushed for the previous account and must not be reported for the next
        // one. They are cleared under the same lock that swaps the account, so no reader sees the
        // new account with the old values.
        m_pushedConfirmed.reset();
        m_pushedPlan.reset();
        m_account = std::move(account);
    }
    // Whoever shows the account (the status item, the sign-in window) reads it
    // again now that it changed.
    NotificationCenter::defaultCenter().postOnMainThread(KivraNotificationNames::AccountDidChange);
    // The signal is emitted on the controller's own thread: at once when already there, otherwise
    // through its event loop.
    if (thread() == QThread::currentThread())
        Q_EMIT accountChanged();
    else
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT accountChanged(); }, Qt::QueuedConnection);
}

VeskPusherClient* VeskAccountController::pusher() const
{
    // The caller gets a plain pointer and no ownership. stopPusher() schedules the client for
    // deletion, so the pointer should not be stored.
    QMutexLocker locker(&m_lock);
    return m_pusher.get();
}

#define KIVRA_CONTROLLER_PROPERTY(Type, getter, setter, member)                                              \
    Type VeskAccountController::getter() const                                                               \
    {                                                                                                        \
        QMutexLocker locker(&m_lock);                                                                        \
        return member;                                                                                       \
    }                                                                                                        \
    void VeskAccountController::setter(const Type& value)                                                    \
    {                                                                                                        \
        QMutexLocker locker(&m_lock);                                                                        \
        member = value;                                                                                      \
    }
KIVRA_CONTROLLER_PROPERTY(QStringList, logCollectionDomains, setLogCollectionDomains, m_logCollectionDomains)
KIVRA_CONTROLLER_PROPERTY(QString, lastSelectedLogCollectionDomain, setLastSelectedLogCollectionDomain,
                          m_lastSelectedLogCollectionDomain)
KIVRA_CONTROLLER_PROPERTY(QVariantMap, requestContentDefaults, setRequestContentDefaults,
                          m_requestContentDefaults)
#undef KIVRA_CONTROLLER_PROPERTY

void VeskAccountController::loadAccount()
{
    setLogCollectionDomains({});
    // Has to come before the validity test, because the tokens are kept outside the restored
    // archive and are filled in here.
    unarchiveAccount();
    const auto current = account();
    if (!isValidAccount(current))
        return;
    Log::info(QStringLiteral("[Account] restored the account of user %1").arg(current->uid()));
    if (!VeskPreferences::featureFlags().has_value())
        VeskPreferences::setFeatureFlags(QVariantMap());
    // Both clients get the token before refreshAccount() sends its request through VSKAPIv5.
    VSKAPIClient::sharedClient().setAPIToken(current->token());
    VSKAPIv5::shared().setToken(current->token());
    startNewPusher();
    refreshAccount();
    Dispatch::onMainThread([] { CommandServices::shared().registerHotkeys(); });
}

void VeskAccountController::refreshAccount()
{
    // The answer comes back on the main thread, and only while this controller
    // still exists.
    QPointer<VeskAccountController> self(this);
    // Remembers which account object the request was made for. The answer is compared with it by
    // pointer, so signing in again as the same user also makes an older answer stale.
    const std::shared_ptr<VSKAccount> started = account();
    VSKAPIv5::shared().logInWith(
        std::nullopt, true,
        [self, started](std::optional<QVariantMap> dictionary, std::optional<PlatformError> error) {
            Dispatch::onMainThread([self, started, dictionary, error] {
                // An answer for an account that was signed out or replaced meanwhile
                // must not bring it back.
                if (!self || !started || self->account() != started)
                    return;
                if (error || !dictionary) {
                    Log::error(QStringLiteral("error refreshing account: %1")
                                   .arg(error ? error->debugDescription() : QStringLiteral("(null)")));
                    return;
                }
                const auto current = self->account();
                // The local shared pointer keeps the plan alive while fromAccountDictionary works
                // with the raw pointer to it.
                const auto knownPlan = current ? current->plan() : nullptr;
                self->updateAccount(VSKAccount::fromAccountDictionary(
                    *dictionary, current ? current->refreshToken() : QString(), knownPlan.get()));
            });
        });
}

void VeskAccountController::unarchiveAccount()
{
    if (account())
        return;
    auto& defaults = UserDefaults::standard();
    if (!defaults.hasStoredValue(ArchiveKey))
        return;
    const QVariant stored = defaults.objectForKey(ArchiveKey);
    const auto restored =
        stored.typeId() == QMetaType::QVariantMap ? VSKAccount::fromArchive(stored.toMap()) : nullptr;
    // A value of the wrong type and an archive that cannot be decoded both end up here. The entry
    // is deleted so that the next launch does not fail on it again.
    if (!restored) {
        Log::error(QStringLiteral("[Account] Failed to unarchive cached account: %1")
                       .arg(QStringLiteral("the stored value is not an account")));
        defaults.removeObject(ArchiveKey);
        return;
    }
    setAccount(restored);
    const QString userId = restored->uid();
    auto& store = SecureTokenManager::shared();
    store.migrateLegacyTokenIfNeeded(restored->email(), userId);
    const auto accessToken = store.accessToken(userId);
    const auto refreshToken = store.refreshToken(userId);
    // One token found is enough to skip the older keychain entries. With only an access token
    // stored, the refresh token becomes empty.
    if (accessToken || refreshToken) {
        restored->setToken(accessToken.value_or(QString()));
        restored->setRefreshToken(refreshToken.value_or(QString()));
        return;
    }
    const auto legacyAccess = VeskKeychain::tokenForAccount(restored->email(), 0);
    const auto legacyRefresh = VeskKeychain::tokenForAccount(restored->email(), 1);
    restored->setToken(legacyAccess.value_or(QString()));
    restored->setRefreshToken(legacyRefresh.value_or(QString()));
    // Copies what the older entries held into the current store under the user id, which is where
    // the lookup above searches first.
    store.saveTokens(legacyAccess, legacyRefresh, userId);
}

void VeskAccountController::archiveAccount()
{
    const auto current = account();
    if (!current)
        return;
    UserDefaults::standard().setDictionary(ArchiveKey, current->toArchive());
    // The values are copied here so that the background task does not touch the account, which may
    // be changed or replaced by the time it runs.
    const QString token = current->token();
    const QString refresh = current->refreshToken();
    const QString userId = current->uid();
    if (userId.isEmpty())
        return;
    Dispatch::background([token, refresh, userId] {
        SecureTokenManager::shared().saveTokens(
            token.isEmpty() ? std::nullopt : std::optional<QString>(token),
            refresh.isEmpty() ? std::nullopt : std::optional<QString>(refresh), userId);
    });
}

void VeskAccountController::removeAccount()
{
    Log::error(QStringLiteral("[Account] removeAccount"));
    VSKAPIClient::sharedClient().setAPIToken(std::nullopt);
    const auto current = account();
    // The email is needed to find the keychain entries, so this happens while the account is still
    // at hand.
    if (current)
        VeskKeychain::removeTokensForAccount(current->email(), QStringLiteral("Kivra v5.1"));
    SecureTokenManager::shared().deleteAllTokens();
    // Clearing the account comes before deleting the archive. An archiveAccount() call still
    // queued by updatePlan() then finds no account and writes nothing back, and a late refresh
    // answer no longer matches.
    setAccount(nullptr);
    SessionServices::shared().cancelCachingDrops();
    UserDefaults::standard().removeObject(ArchiveKey);
    VeskPreferences::setCurrentOrganizationId(QString());
    UserDefaults::standard().synchronize();
    CommandServices::shared().unregisterHotkeys();
    UploadServices::shared().stopUploadMonitors();
    stopPusher();
    SessionServices::shared().clearSessionPreferences();
    VSKAPIv5::shared().cancelAllOperations();
    VSKAPIv5::shared().setToken(QString());
}

void VeskAccountController::updateAccount(std::shared_ptr<VSKAccount> newAccount)
{
    if (!newAccount) {
        removeAccount();
        return;
    }
    const auto current = account();
    if (!newAccount->plan() && current && current->plan())
        newAccount->setPlan(current->plan());
    // An answer may come without a refresh token. The known one is carried over only when both ids
    // are the same number, so a token does not pass from user 41 to user 42.
    if (newAccount->refreshToken().isEmpty() && current &&
        newAccount->uid().toLongLong() == current->uid().toLongLong())
        newAccount->setRefreshToken(current->refreshToken());
    VSKAPIClient::sharedClient().setAPIToken(
        newAccount->token().isEmpty() ? std::nullopt : std::optional(newAccount->token()));
    // archiveAccount() below reads the account through account(), so the new one has to be in
    // place first.
    setAccount(newAccount);
    if (!newAccount->token().isEmpty())
        VSKAPIv5::shared().setToken(newAccount->token());
    archiveAccount();

    // Onboarding takes precedence over the main window. Otherwise the window opens only when the
    // system has been up for more than 300 seconds: at 45 seconds after boot nothing is shown, at
    // 301 it is. An unreadable uptime counts as 0 and shows nothing.
    if (!newAccount->token().isEmpty()) {
        if (VeskPreferences::shouldShowOnboardingToMail(newAccount->email()))
            WindowServices::shared().showOnboarding(newAccount->email());
        else if (systemUptime() > 300)
            WindowServices::shared().showMainWindow();
    }
    CommandServices::shared().registerHotkeys();
    Dispatch::afterOnMain(2000, [] { UploadServices::shared().startUploadMonitors(); });
}

void VeskAccountController::accountDidAuthenticate(const std::shared_ptr<VSKAccount>& newAccount)
{
    Log::error(QStringLiteral("[Account] accountDidAuthenticate"));
    // Queued, so the account is replaced from the controller's event loop and not inside the
    // notification that announced it.
    QMetaObject::invokeMethod(
        this, [this, newAccount] { updateAccount(newAccount); }, Qt::QueuedConnection);
    startNewPusher();
}

void VeskAccountController::setAccountConfirmed(bool confirmed, VSKAccount* target)
{
    if (!target)
        return;
    target->setConfirmed(confirmed);
    // The target itself is always updated, but the pushed value is recorded only if the target is
    // the current account.
    if (account().get() == target) {
        QMutexLocker locker(&m_lock);
        m_pushedConfirmed = confirmed;
    }
}

std::optional<bool> VeskAccountController::accountConfirmed() const
{
    QMutexLocker locker(&m_lock);
    return m_pushedConfirmed;
}

std::optional<VeskAccountController::PlanDetails> VeskAccountController::plan() const
{
    QMutexLocker locker(&m_lock);
    return m_pushedPlan;
}

void VeskAccountController::updatePlan(const PlanDetails& details, VSKAccount* target)
{
    if (!target)
        return;
    auto plan = target->plan();
    if (!plan) {
        plan = std::make_shared<VSKPlan>();
        target->setPlan(plan);
    }
    plan->setPlanName(details.planName);
    plan->setPlanCode(details.planCode);
    plan->setPlanTrial(details.planTrial);
    // An absent optional field means that nothing was sent for it, so the plan keeps its known
    // value: a recording limit of 60 stays 60. Name, code and trial are overwritten each time.
    if (details.gifRecordingLimit)
        plan->setGifRecordingLimit(QVariant::fromValue(*details.gifRecordingLimit));
    if (details.recordingLimit)
        plan->setRecordingLimit(QVariant::fromValue(*details.recordingLimit));
    if (details.items)
        plan->setItems(*details.items);
    if (details.limits)
        plan->setLimits(*details.limits);
    const auto current = account();
    // Only the current account's plan is recorded as pushed and archived. Another target keeps the
    // change in memory alone.
    if (current.get() == target) {
        {
            QMutexLocker locker(&m_lock);
            m_pushedPlan = details;
        }
        QMetaObject::invokeMethod(
            this, [this] { archiveAccount(); }, Qt::QueuedConnection);
    }
}

bool VeskAccountController::isConfirmationPending()
{
    const auto account = sharedController().account();
    // False without a signed-in account as well, so callers waiting for confirmation do not wait
    // when nobody is signed in.
    return isValidAccount(account) && !account->confirmed();
}

void VeskAccountController::whenConfirmationIsKnown(QObject* context, int limitMs, std::function<void()> work)
{
    if (!isConfirmationPending()) {
        work();
        return;
    }
    // Shared by the observer and the timer, whichever comes first. It is created before the
    // observer because finish needs the token, which is known only once the observer has been
    // added.
    struct Wait
    {
        bool done = false;
        NotificationCenter::Token token = 0;
    };
    const auto wait = std::make_shared<Wait>();
    const QPointer<QObject> guard(context);
    // Runs the work at most once, since several account changes and the timer can each call it. If
    // the context object has been destroyed meanwhile, the observer is still removed but the work
    // is dropped.
    const auto finish = [wait, guard, work = std::move(work)] {
        if (wait->done)
            return;
        wait->done = true;
        NotificationCenter::defaultCenter().removeObserver(wait->token);
        if (guard)
            work();
    };
    // The callback only schedules finish for the next turn of the event loop, so the observer is
    // not removed from within its own call.
    wait->token = NotificationCenter::defaultCenter().addObserver(
        KivraNotificationNames::AccountDidChange,
        [finish](const Notification&) {
            if (!isConfirmationPending())
                QTimer::singleShot(0, QCoreApplication::instance(), finish);
        },
        QCoreApplication::instance());
    // Bounds the wait: after limitMs milliseconds the work runs even if confirmation is still
    // pending, so it must not assume a confirmed account.
    QTimer::singleShot(limitMs, QCoreApplication::instance(), finish);
}

void VeskAccountController::signOutOfCurrentAccount()
{
    auto& controller = sharedController();
    SessionServices::shared().forgetDropsContent();
    SessionServices::shared().clearDraggingCache();
    // Has to be asked before the account is removed, because without an account isProAccount() is
    // false for everyone.
    if (!isProAccount())
        VeskPreferences::resetProDefaults();
    controller.updateAccount(nullptr);
    UploadServices::shared().stopUploadMonitors();
    // Posted last, so observers that ask for the account already find none.
    NotificationCenter::defaultCenter().post(KivraNotificationNames::AccountDidSignOut);
}

void VeskAccountController::startNewPusher()
{
    // One push client per signed-in session; the client lives on the main thread.
    auto start = [this] {
        stopPusher();
        auto client = std::make_unique<VeskPusherClient>();
        // The pointer stays usable after ownership moves to m_pusher, which lets start() run
        // without m_lock held.
        VeskPusherClient* raw = client.get();
        {
            QMutexLocker locker(&m_lock);
            m_pusher = std::move(client);
        }
        raw->start();
    };
    // Called from another thread, the start is queued with this as its context, so it is dropped
    // if the controller is destroyed first.
    if (Dispatch::isMainThread())
        start();
    else
        QMetaObject::invokeMethod(this, start, Qt::QueuedConnection);
}

void VeskAccountController::stopPusher()
{
    // The client is taken out under the lock and stopped outside it. A second call finds nothing
    // and does nothing.
    std::unique_ptr<VeskPusherClient> old;
    {
        QMutexLocker locker(&m_lock);
        old = std::move(m_pusher);
    }
    if (old) {
        old->stop();
        // Its socket and timers may still have events queued; it goes once
        // they are done.
        old.release()->deleteLater();
    }
}

void VeskAccountController::setUptimeProviderForTesting(std::function<double()> provider)
{
    uptimeProvider() = std::move(provider);
}

// Seconds since boot, or 0 when they cannot be read. A provider that has been set replaces the
// file entirely.
double VeskAccountController::systemUptime()
{
    if (uptimeProvider())
        return uptimeProvider()();
    QFile file(QStringLiteral("/proc/uptime"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // The first field is the uptime: "350.25 1200.10" gives 350.25. An empty or non-numeric field
    // gives 0.
    return file.readAll().split(' ').value(0).toDouble();
}
