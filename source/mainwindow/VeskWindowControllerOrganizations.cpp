/*
 * Builds the organisation entries of the settings menu, moves the application to another
 * organisation and runs the other commands of that menu. contextData fetches the organisations in
 * the background and rebuilds the entries on the main thread; choosing one leads through
 * changeOrganization and resetForOrganizationChange to switchOrganization, where the switch
 * happens. fetchClientSettings fills the account with the page address and label that the entry
 * without an organisation relies on. The stored organisation id in VeskPreferences links the two
 * paths, as both the rebuild and the switch use it to find the current entry.
 */
#include "mainwindow/VeskWindowController.h"

#include "dropsui/client/DropsController.h"
#include "foundation/AnalyticsReporter.h"
#include "foundation/ApplicationEdition.h"
#include "foundation/KivraNotificationNames.h"
#include "foundation/LaunchSteps.h"
#include "foundation/SessionServices.h"
#include "foundation/VeskConstants.h"
#include "foundation/VeskPreferences.h"
#include "mainwindow/ServiceTokenLink.h"
#include "mainwindow/VeskOrganization.h"
#include "mainwindow/VeskSettingsMenu.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/desktop/Pasteboard.h"
#include "service/SecureTokenManager.h"
#include "service/VSKAPIv5.h"
#include "service/VSKAccount.h"
#include "service/VeskAccountController.h"
#include "service/WorkspaceLinks.h"
#include "service/ui/VeskEnvironment.h"
#include "upload/VeskUploadController.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QWidget>

// Organisations and the settings (gear) menu: the organisation entries at the
// top of the menu, switching the application to another organisation, the
// client settings that carry the organisation page's address and label, and the
// build-environment entries of non-production builds.

static_assert(VeskWindowController::OrganizationEntryTag == VeskSettingsMenu::EntryTag);

namespace {
// Text is taken only from a value that really is a string. A missing key, a null or a number such
// as 5 gives an empty string, not a converted "5".
QString textOf(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// Full-resolution images are a paid feature.
void dropPaidSettingsWhenFree(VeskAccountController& controller)
{
    if (!VeskAccountController::isProAccount() && VeskPreferences::uploadFullResolutionImages())
        VeskPreferences::setUploadFullResolutionImages(false);
    // Runs for paid accounts as well, because switchOrganization may just have applied an
    // organisation to the account and that has to be stored.
    controller.archiveAccount();
}

void rebuildOrganizationEntries(VeskWindowController* window, const QVariantList& answer)
{
    const auto organizations = VeskOrganization::listFromVariant(answer);
    // An answer that cannot be read as a list of organisations leaves the entries as they were.
    if (!organizations || !window->settingsMenu())
        return;
    auto& controller = VeskAccountController::sharedController();
    const auto account = controller.account();
    const QPointer<VeskWindowController> self(window);
    // The stored organisation id decides what is selected, and without an account the label is
    // passed as empty. The callback holds a guarded pointer because a menu entry can be triggered
    // after the window has gone.
    const auto built = VeskSettingsMenu::rebuildOrganizationEntries(
        window->settingsMenu(), *organizations, VeskPreferences::currentOrganizationId(),
        account ? account->organizationLabel() : QString(), ApplicationEdition::isMAS(),
        [self](QAction* entry) {
            if (self)
                self->changeOrganization(entry);
        });
    // The selected organisation is applied to the account again, since the fresh answer may carry
    // newer values than the account holds. With nothing selected the account is neither changed
    // nor archived here.
    if (account) {
        for (const VeskOrganization& organization : built.selected)
            organization.applyTo(*account, controller, VeskOrganization::Occasion::MenuBuild);
        if (!built.selected.isEmpty())
            controller.archiveAccount();
    }
    VeskPreferences::resetKivraAccountUpdatedForProStatus();
}

// Has three outcomes. An id that matches an entry switches to that organisation; a chosen entry
// without an organisation opens the organisation page; an id from elsewhere without a match is
// only logged. So a push naming an unknown id cannot open the browser, while the label entry
// (empty id, chosenEntry true) does. The paid-settings check at the end runs for all three.
void switchOrganization(QMenu* menu, const QString& organizationId, bool chosenEntry)
{
    auto& controller = VeskAccountController::sharedController();
    QAction* matched = nullptr;
    // A chosen entry without an organisation is the label entry: it matches
    // nothing and only moves the check mark off every organisation.
    if (chosenEntry && organizationId.isEmpty())
        VeskSettingsMenu::uncheckOrganizations(menu);
    else
        matched = VeskSettingsMenu::checkOrganization(menu, organizationId);
    const auto organization = VeskSettingsMenu::organizationOf(matched);
    const auto account = controller.account();

    if (organization) {
        auto& center = NotificationCenter::defaultCenter();
        center.post(KivraNotificationNames::AccountDidSignOut);
        // The id is stored and the account updated before reloadAllContent, so that the reload
        // works with the new organisation. Without an account the id is still stored and the
        // reload still runs.
        VeskPreferences::setCurrentOrganizationId(organizationId);
        if (account)
            organization->applyTo(*account, controller, VeskOrganization::Occasion::Switch);
        center.post(KivraNotificationNames::ChangeMainListIndex, QVariant::fromValue(0));
        SessionServices::shared().reloadAllContent();
        if (VeskWindowController::hooks().hidePreferences)
            VeskWindowController::hooks().hidePreferences();
        // Checked after applyTo, so the answer is about the account as the new organisation leaves
        // it.
        if (!VeskAccountController::isProAccount())
            VeskPreferences::resetProDefaults();
    } else if (chosenEntry) {
        // The organisation page (for instance "Create Team"), signed in through the token.
        const QString address = account ? account->organizationURL() : QString();
        const QString token = account ? account->token() : QString();
        // Without an account both texts are empty. When no link can be made from them, nothing is
        // opened.
        if (const auto link = ServiceTokenLink::make(address, token))
            WorkspaceLinks::openAddress(*link);
    } else {
        Log::info(QStringLiteral("[organizations] no organisation entry matches the one asked for; nothing "
                                 "to apply"));
    }
    dropPaidSettingsWhenFree(controller);
}

} // namespace

void VeskWindowController::fetchClientSettings()
{
    if (!VeskAccountController::hasValidAccount())
        return;
    Dispatch::background([] {
        VSKAPIv5::shared().getPusherSettingsWithCompletion(
            [](std::optional<QVariantMap> settings, std::optional<PlatformError> error) {
                // An error and a missing answer are treated alike: the account keeps the values it
                // had.
                if (error || !settings) {
                    Log::info(QStringLiteral("%1").arg(error ? error->debugDescription()
                                                             : QStringLiteral("no client settings")));
                    return;
                }
                // The account is looked up when the answer arrives, because it may have changed or
                // gone while the request ran.
                const auto account = VeskAccountController::sharedController().account();
                if (account) {
                    // A key missing from the answer clears the stored value, because textOf then
                    // gives an empty string.
                    account->setOrganizationURL(textOf(*settings, QStringLiteral("new_org_link")));
                    account->setOrganizationLabel(textOf(*settings, QStringLiteral("new_org_label")));
                    account->setShareURLPrefix(textOf(*settings, QStringLiteral("share_url_prefix")));
                }
                const QVariant analytics = settings->value(QStringLiteral("analytics_api"));
                if (analytics.typeId() == QMetaType::QString)
                    AnalyticsReporter::shared().initAlternateAnalyticsClient(analytics.toString());
            });
    });
}

void VeskWindowController::contextData()
{
    const QPointer<VeskWindowController> self(this);
    Dispatch::background([self] {
        VSKAPIv5::shared().getUserOrganizationsWithCompletion(
            [self](std::optional<QVariantList> answer, std::optional<PlatformError> error) {
                if (error || !answer)
                    return;
                // The menu is made of widgets, so the rebuild moves to the main thread. The window
                // is tested there, not when the answer comes in, because it may close in between.
                Dispatch::onMainThread([self, answer] {
                    if (self)
                        rebuildOrganizationEntries(self, *answer);
                });
            });
    });
}

void VeskWindowController::changeOrganization(QAction* entry)
{
    const QPointer<VeskWindowController> self(this);
    // Set before the reset, whose reload brings the drops in again. This event only adjusts the
    // height and does not repeat the status item and failed-recording steps of loadDrops.
    DropsController::shared().setAfterDropsLoadEvent([self] {
        if (self)
            self->updateHeightNavigationView();
    });
    resetForOrganizationChange(entry);
}

void VeskWindowController::resetForOrganizationChange(QAction* entry)
{
    // No entry means the stored organisation again, handled as not chosen, so no page opens.
    if (!entry) {
        resetForOrganizationChange(VeskPreferences::currentOrganizationId());
        return;
    }
    const auto organization = VeskSettingsMenu::organizationOf(entry);
    // An entry without an organisation is passed on as an empty id with the chosen flag, which
    // switchOrganization takes as the label entry.
    switchOrganization(m_settingsMenu, organization ? organization->id() : QString(), true);
}

void VeskWindowController::resetForOrganizationChange(const QString& organizationId)
{
    switchOrganization(m_settingsMenu, organizationId, false);
}

// The clear-cache push: the stored organisation again, never the browser.
void VeskWindowController::resetForOrganizationChange(bool)
{
    // The unnamed flag serves only to select this overload. A plain string literal would also end
    // up here, because C++ prefers the conversion from pointer to bool over the one to QString;
    // pass a QString to ask for an organisation by id.
    switchOrganization(m_settingsMenu, VeskPreferences::currentOrganizationId(), false);
}

void VeskWindowController::showContextMenu(QWidget* button)
{
    AnalyticsReporter::shared().trackEvent(QStringLiteral("menu_settings_opened"), {},
                                           button ? QString::fromLatin1(button->metaObject()->className())
                                                  : QString());
    if (!m_settingsMenu)
        return;
    // Production builds do not get these entries. The callbacks stay with the menu after this
    // call, so each one tests the window again before using it.
    if (VeskConstants::applicationEnvironment() != QLatin1String("production")) {
        const QPointer<VeskWindowController> self(this);
        VeskSettingsMenu::EnvironmentActions actions;
        actions.changeEnvironment = [self] {
            if (self)
                self->changeEnvironment();
        };
        actions.copyToken = [self] {
            if (self)
                self->copyToken();
        };
        actions.invalidateToken = [self] {
            if (self)
                self->invalidateToken();
        };
        actions.invalidateRefreshToken = [self] {
            if (self)
                self->invalidateRefreshToken();
        };
        VeskSettingsMenu::ensureEnvironmentEntries(m_settingsMenu, actions);
    }
    // Done at each opening, so the entries follow the account and auto-upload setting of that
    // moment. Entries that carry no action name, such as separators, are passed over.
    for (QAction* entry : m_settingsMenu->actions())
        if (!VeskSettingsMenu::actionOf(entry).isEmpty())
            validateMenuItem(entry);
    const QPointer<QMenu> menu(m_settingsMenu);
    const QPointer<QWidget> anchor(button);
    Dispatch::onMainThread([menu, anchor] {
        if (!menu)
            return;
        // Opens 5 pixels inside the button's bottom right corner: for a button of 30 by 24 that is
        // the point (25, 19), mapped to the screen. Without a button the menu opens at the
        // pointer.
        const QPoint at =
            anchor ? anchor->mapToGlobal(QPoint(anchor->width() - 5, anchor->height() - 5)) : QCursor::pos();
        menu->popup(at);
        // The open menu takes the pointer, so the button never hears it leave
        // and would keep its hover look and its tip ("More") in the header;
        // once the menu closes away from the button, it is told.
        if (anchor)
            QObject::connect(
                menu, &QMenu::aboutToHide, anchor,
                [anchor] {
                    // Closing the menu with the pointer still over the button sends nothing, as
                    // the hover look is then right. The connection is single-shot, so handlers do
                    // not pile up from one opening to the next.
                    if (anchor && !anchor->rect().contains(anchor->mapFromGlobal(QCursor::pos()))) {
                        QEvent leave(QEvent::Leave);
                        QCoreApplication::sendEvent(anchor, &leave);
                    }
                },
                Qt::SingleShotConnection);
    });
}

bool VeskWindowController::validateMenuItem(QAction* entry) const
{
    return VeskSettingsMenu::validateMenuItem(entry, VeskAccountController::hasValidAccount(),
                                              VeskPreferences::shouldAutouploadScreenshots());
}

void VeskWindowController::toggleAutouploadScreenshots(QObject* sender)
{
    const QString source = sender ? QString::fromLatin1(sender->metaObject()->className()) : QString();
    auto& uploads = VeskUploadController::sharedController();
    if (VeskPreferences::shouldAutouploadScreenshots()) {
        uploads.disableAutouploadingScreenshots(source);
        return;
    }
    // The destination is checked after auto-upload has been turned on. An invalid one brings up
    // the alert, but the setting is not turned back here.
    uploads.enableAutouploadingScreenshots(source);
    if (!LaunchSteps::shared().isValidAutoUploadConfiguration())
        LaunchSteps::shared().launchInvalidAutoUploadDestinationAlert();
}

void VeskWindowController::changeEnvironment(QObject*)
{
    // One environment window is shared by all calls. It deletes itself on close, which resets the
    // QPointer, so the next call makes a new one.
    static QPointer<VeskEnvironment> window;
    if (!window) {
        window = new VeskEnvironment;
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    window->windowDidLoad();
}

void VeskWindowController::copyToken(QObject*)
{
    if (!Pasteboard::general()->writeText(VSKAPIv5::shared().token()))
        Log::warning(QStringLiteral("[settings menu] the token could not be copied"));
}

void VeskWindowController::invalidateToken(QObject*)
{
    auto& controller = VeskAccountController::sharedController();
    const auto account = controller.account();
    if (!VeskAccountController::isValidAccount(account))
        return;
    // Lower-casing turns a token such as "aB3" into "ab3", a different token, while the refresh
    // token stays as it was; a token without capitals does not change. The API client, the account
    // and the stored copy get the same value, so that none of them brings the old one back.
    const QString token = account->token().toLower();
    VSKAPIv5::shared().setToken(token);
    account->setToken(token);
    const QString refreshToken = account->refreshToken();
    const QString userId = account->uid();
    Dispatch::background([token, refreshToken, userId] {
        SecureTokenManager::shared().saveTokens(token, refreshToken, userId);
    });
}

void VeskWindowController::invalidateRefreshToken(QObject*)
{
    auto& controller = VeskAccountController::sharedController();
    const auto account = controller.account();
    if (!VeskAccountController::isValidAccount(account))
        return;
    // The counterpart of invalidateToken: here the refresh token is altered and the access token,
    // read from the API client, is saved unchanged. The strings are copied into the background
    // task, which therefore does not touch the account.
    const QString refreshToken = account->refreshToken().toLower();
    account->setRefreshToken(refreshToken);
    const QString token = VSKAPIv5::shared().token();
    const QString userId = account->uid();
    Dispatch::background([token, refreshToken, userId] {
        SecureTokenManager::shared().saveTokens(token, refreshToken, userId);
    });
}
