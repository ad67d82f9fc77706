/*
 * Builds the application menu from a static table of action names and titles, refreshes its items
 * each time it opens, and runs the chosen command. The action name ties it all together:
 * populate() stores it on the item, validation looks it up in the account and shortcut tables, and
 * perform() picks the command by it. Names perform() does not know go to the main window. The
 * settings window and the full settings reset are also handled here, with the settings window made
 * on first use and then kept.
 */
#include "shell/KivraMenuCommands.h"

#include "dropsui/list/VeskDropsController.h"
#include "mainwindow/VSKDropViewController.h"
#include "mainwindow/VSKDropsView.h"
#include "mainwindow/VSKMainWindowView.h"
#include "mainwindow/VSKMainWindowViewController.h"
#include "mainwindow/VeskWindowController.h"
#include "shell/KivraAboutPanel.h"
#include "shell/KivraApplicationServices.h"
#include "shell/KivraDelegate.h"

#include "shell/KivraWebApp.h"

#include "annotate/editor/VeskAnnotateManager.h"
#include "capture/VeskScreenshotCommands.h"
#include "foundation/AnalyticsReporter.h"
#include "foundation/ApplicationServices.h"
#include "foundation/FailedUploadsFolder.h"
#include "foundation/KivraConstants.h"
#include "foundation/SessionServices.h"
#include "foundation/VeskPreferences.h"
#include "foundation/WindowServices.h"
#include "foundation/ui/windows/KivraAlert.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/DesktopOpener.h"
#include "platform/desktop/GlobalShortcutsKeyMap.h"
#include "service/ServiceAddresses.h"
#include "service/VSKAccount.h"
#include "service/VSKPlan.h"
#include "service/VeskAccountController.h"
#include "service/VeskSegmentEvent.h"
#include "service/WorkspaceLinks.h"
#include "shell/KivraPreferencesWindow.h"
#include "shell/KivraRecordingCommands.h"
#include "shell/VeskSupportManager.h"
#include "upload/VeskChooseFromDiskController.h"
#include "upload/VeskPasteboardController.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QUrlQuery>

namespace {
// Holds the title without its shortcut. validateMenuItem() rebuilds the text from it at each
// opening; starting from the current text would add the shortcut again each time.
const char* TitleProperty = "kivraTitle";
// The object made last. It turns null when that object is destroyed, so current() can return null
// before and after its life.
QPointer<KivraMenuCommands> currentCommands;

// Both members point at string literals, which live as long as the program, so the table can hold
// bare pointers.
struct ItemInfo
{
    const char* action;
    const char* title;
};

// The menu's items, in groups separated by a line.
const QList<QList<ItemInfo>>& menuGroups()
{
    // QT_TRANSLATE_NOOP only marks the titles for translation; populate() translates them with
    // tr(). An action name added here needs a branch in perform() or handToMainWindow(), or
    // choosing it does no more than show the main window.
    static const QList<QList<ItemInfo>> groups{
        {{"takeScreenshot:", QT_TRANSLATE_NOOP("KivraMenuCommands", "Capture Area")},
         {"takeScreenshotAndAnnotate:", QT_TRANSLATE_NOOP("KivraMenuCommands", "Capture Area and Annotate")},
         {"takeFullScreenScreenshot:", QT_TRANSLATE_NOOP("KivraMenuCommands", "Capture Full Screen")},
         {"takeWindowScreenshot:", QT_TRANSLATE_NOOP("KivraMenuCommands", "Capture Window")},
         {"takePreviousScreenshot:", QT_TRANSLATE_NOOP("KivraMenuCommands", "Capture Previous Area")},
         {"takeDelayedScreenshot:", QT_TRANSLATE_NOOP("KivraMenuCommands", "Capture With Delay")},
         {"takeScrollingScreenshot:", QT_TRANSLATE_NOOP("KivraMenuCommands", "Capture Scrolling Area")}},
        {{"recordScreen:", QT_TRANSLATE_NOOP("KivraMenuCommands", "Record Screen")},
         {"recordScreen:inHD:", QT_TRANSLATE_NOOP("KivraMenuCommands", "Record Screen in HD")},
         {"recordFromCamera:", QT_TRANSLATE_NOOP("KivraMenuCommands", "Record From Camera")},
         {"copyRequestVideoURL", QT_TRANSLATE_NOOP("KivraMenuCommands", "Request a Video")}},
        {{"uploadFromClipboard:", QT_TRANSLATE_NOOP("KivraMenuCommands", "Upload From Clipboard")},
         {"uploadFromComputer:", QT_TRANSLATE_NOOP("KivraMenuCommands", "Upload From Computer...")},
         {"newDrop:", QT_TRANSLATE_NOOP("KivraMenuCommands", "New Drop")},
         {"paste:", QT_TRANSLATE_NOOP("KivraMenuCommands", "Paste")},
         {"toggleAutouploadScreenshots:",
          QT_TRANSLATE_NOOP("KivraMenuCommands", "Upload Screenshots Automatically")},
         {"openFailedUploadsFolder:", QT_TRANSLATE_NOOP("KivraMenuCommands", "Show Failed Uploads")},
         {"ignoreAllFailedUploads:", QT_TRANSLATE_NOOP("KivraMenuCommands", "Ignore All Failed Uploads")}},
        {{"openWebApp:", QT_TRANSLATE_NOOP("KivraMenuCommands", "Open Kivra on the Web")},
         {"upgradeAccount:", QT_TRANSLATE_NOOP("KivraMenuCommands", "Upgrade...")},
         {"showOnboarding:", QT_TRANSLATE_NOOP("KivraMenuCommands", "Getting Started")},
         {"showPreferences:", QT_TRANSLATE_NOOP("KivraMenuCommands", "Settings...")}},
        {{"getSupport:", QT_TRANSLATE_NOOP("KivraMenuCommands", "Get Support")},
         {"visitHelpCenter:", QT_TRANSLATE_NOOP("KivraMenuCommands", "Help Centre")},
         {"sendLogsToKivraClicked:", QT_TRANSLATE_NOOP("KivraMenuCommands", "Send Logs to Kivra")},
         {"showLogsInFinderClicked:", QT_TRANSLATE_NOOP("KivraMenuCommands", "Show Logs in Files")},
         {"sendFeedback:", QT_TRANSLATE_NOOP("KivraMenuCommands", "Send Feedback")},
         {"showAboutPanel:", QT_TRANSLATE_NOOP("KivraMenuCommands", "About Kivra")},
         {"factoryPreferencesReset:", QT_TRANSLATE_NOOP("KivraMenuCommands", "Reset Settings...")}},
    };
    return groups;
}

// Empty when no shortcut is set or its key code has no name; the caller then shows the title
// alone. Modifiers are left out on purpose in that second case, as they would mean nothing without
// a key.
QString keyText(const QString& defaultsKey)
{
    const auto shortcut = VeskPreferences::shortcutForKey(defaultsKey);
    if (!shortcut)
        return {};
    const QString key = GlobalShortcutsKeyMap::keyName(shortcut->keyCode());
    if (key.isEmpty())
        return {};
    return GlobalShortcutsKeyMap::modifierText(shortcut->modifierFlags()) + key;
}

// Menu commands report with their sender as the event source.
void track(const QString& event, const QString& sender)
{
    AnalyticsReporter::shared().trackEvent(event, {}, sender);
}

// Get Support and Help Centre both open this address. It is put together at each call, so it
// follows the base address in force at that moment.
QString helpCentreAddress()
{
    return ServiceAddresses::baseAddress() + QStringLiteral("/help");
}
} // namespace

KivraMenuCommands::KivraMenuCommands(QObject* parent) : QObject(parent)
{
    // A later object replaces an earlier one as current().
    currentCommands = this;
}

// Nothing to reset by hand: currentCommands clears itself, and m_preferences deletes the settings
// window if one was made.
KivraMenuCommands::~KivraMenuCommands() = default;

KivraMenuCommands* KivraMenuCommands::current()
{
    return currentCommands.data();
}

// Separators and foreign items carry no action property and give an empty string, as does a null
// item. validateMenu() uses that to pass over them.
QString KivraMenuCommands::actionOf(const QAction* item)
{
    return item ? item->property(ActionProperty).toString() : QString();
}

// Actions disabled while there is no valid account. The match is on the exact name, colons
// included; an action left out, such as getSupport:, stays enabled when signed out. signOut: is
// listed although the menu table has no such item.
const QStringList& KivraMenuCommands::accountActions()
{
    static const QStringList actions{
        QStringLiteral("newDrop:"),
        QStringLiteral("showPreferences:"),
        QStringLiteral("paste:"),
        QStringLiteral("toggleAutouploadScreenshots:"),
        QStringLiteral("takeScreenshot:"),
        QStringLiteral("recordScreen:"),
        QStringLiteral("takeScrollingScreenshot:"),
        QStringLiteral("copyRequestVideoURL"),
        QStringLiteral("openWebApp:"),
        QStringLiteral("upgradeAccount:"),
        QStringLiteral("showOnboarding:"),
        QStringLiteral("uploadFromClipboard:"),
        QStringLiteral("recordScreen:inHD:"),
        QStringLiteral("takeDelayedScreenshot:"),
        QStringLiteral("recordFromCamera:"),
        QStringLiteral("takeScreenshotAndAnnotate:"),
        QStringLiteral("signOut:"),
        QStringLiteral("sendLogsToKivraClicked:"),
        QStringLiteral("uploadFromComputer:"),
    };
    return actions;
}

// Pairs of settings key and action, in that order. The keys follow no single pattern: some end in
// Shortcut and others, such as uploadFromComputer, do not, so they must be copied exactly. An
// action without a row, such as takeWindowScreenshot:, shows no shortcut.
const QList<std::pair<QString, QString>>& KivraMenuCommands::keyEquivalents()
{
    static const QList<std::pair<QString, QString>> table{
        {QStringLiteral("copyRequestVideoURLToClipboardShortcut"), QStringLiteral("copyRequestVideoURL")},
        {QStringLiteral("uploadFromClipboardShortcut"), QStringLiteral("uploadFromClipboard:")},
        {QStringLiteral("uploadFromComputer"), QStringLiteral("uploadFromComputer:")},
        {QStringLiteral("takeScreenshotShortcut"), QStringLiteral("takeScreenshot:")},
        {QStringLiteral("recordScreenShortcut"), QStringLiteral("recordScreen:")},
        {QStringLiteral("takeDelayedScreenshot"), QStringLiteral("takeDelayedScreenshot:")},
        {QStringLiteral("cameraRecordShortcut"), QStringLiteral("recordFromCamera:")},
        {QStringLiteral("takeFullScreenshot"), QStringLiteral("takeFullScreenScreenshot:")},
        {QStringLiteral("takeScreenshotAndAnnotate"), QStringLiteral("takeScreenshotAndAnnotate:")},
        {QStringLiteral("scrollingScreenshotShortcut"), QStringLiteral("takeScrollingScreenshot:")},
    };
    return table;
}

bool KivraMenuCommands::failedUploadsFolderHasContent(const QString& folder)
{
    // Hidden and system entries count too, and a folder that does not exist gives an empty list
    // and so false.
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (entries.isEmpty())
        return false;
    // A lone .DS_Store is a file manager's leftover, not a failed upload. With only .DS_Store the
    // answer is false; with .DS_Store and a.png there are two entries and it is true.
    return !(entries.size() == 1 && entries.first().contains(QLatin1String(".DS_Store")));
}

void KivraMenuCommands::populate(QMenu* menu)
{
    for (const auto& group : menuGroups()) {
        for (const ItemInfo& info : group) {
            const QString title = tr(info.title);
            // The menu is the parent and deletes the item with itself.
            auto* item = new QAction(title, menu);
            item->setProperty(ActionProperty, QString::fromLatin1(info.action));
            item->setProperty(TitleProperty, title);
            // A check mark shows only on a checkable item, so this must be set for the
            // setChecked() in validateMenuItem() to be seen.
            if (QLatin1String(info.action) == QLatin1String("toggleAutouploadScreenshots:"))
                item->setCheckable(true);
            const QString action = QString::fromLatin1(info.action);
            // The name is captured by value, since the loop variable is gone by the time the item
            // is chosen. With this object as context, the connection ends when it is destroyed.
            connect(item, &QAction::triggered, this,
                    [this, action] { perform(action, QStringLiteral("menu")); });
            menu->addAction(item);
        }
        // Also added after the last group, so anything the caller appends later starts a group of
        // its own.
        menu->addSeparator();
    }
    // Checked at every opening, so changes to the account, the shortcuts or the failed uploads
    // folder need no signal of their own to reach the menu.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { validateMenu(menu); });
}

void KivraMenuCommands::validateMenu(QMenu* menu) const
{
    for (QAction* item : menu->actions())
        if (!actionOf(item).isEmpty())
            validateMenuItem(item);
}

// Sets text, visibility, check mark and enabled state, and returns whether the item is enabled.
// The order matters: the text comes first so that disabled items show their shortcut too, and the
// account check comes before the final enabling.
bool KivraMenuCommands::validateMenuItem(QAction* item) const
{
    const QString action = actionOf(item);
    // Shortcuts show as text after a tab: the menu grabs no key, the global
    // grab runs the command.
    for (const auto& [key, keyAction] : keyEquivalents()) {
        if (keyAction != action)
            continue;
        // Capture Area with a shortcut becomes the title, a tab and the key text; once the
        // shortcut is removed, the bare title is put back.
        const QString title = item->property(TitleProperty).toString();
        const QString text = keyText(key);
        item->setText(text.isEmpty() ? title : title + QLatin1Char('\t') + text);
    }
    // Hidden whatever the account state, though the item stays in the table.
    if (action == QLatin1String("showOnboarding:")) {
        item->setVisible(false);
        item->setEnabled(false);
        return false;
    }
    // Done ahead of the account check, so the mark matches the setting even when the item is
    // disabled.
    if (action == QLatin1String("toggleAutouploadScreenshots:"))
        item->setChecked(VeskPreferences::shouldAutouploadScreenshots());
    if (!VeskAccountController::hasValidAccount() && accountActions().contains(action)) {
        item->setEnabled(false);
        return false;
    }
    if (action == QLatin1String("ignoreAllFailedUploads:")) {
        // This action is not among the account actions, so the folder alone decides whether it
        // shows, signed in or not.
        const bool shown = failedUploadsFolderHasContent(FailedUploadsFolder::path());
        item->setVisible(shown);
        item->setEnabled(shown);
        return shown;
    }
    // An item keeps its state between openings, so one disabled while signed out has to be enabled
    // again here.
    item->setEnabled(true);
    return true;
}

// The sender says where the command came from and is passed on to most commands for reporting;
// items in the menu send "menu". The comparison is exact, so recordScreen: and recordScreen:inHD:
// are separate names although they share a branch.
void KivraMenuCommands::perform(const QString& action, const QString& sender)
{
    Log::info(QStringLiteral("[menu] %1 chosen").arg(action));
    if (action == QLatin1String("takeScreenshot:"))
        VeskScreenshotCommands::shared().takeScreenshot(sender);
    else if (action == QLatin1String("takeScreenshotAndAnnotate:"))
        VeskScreenshotCommands::shared().takeScreenshotAndAnnotate(sender);
    else if (action == QLatin1String("takeFullScreenScreenshot:"))
        VeskScreenshotCommands::shared().takeFullScreenScreenshot(sender);
    else if (action == QLatin1String("takeWindowScreenshot:"))
        VeskScreenshotCommands::shared().takeWindowScreenshot(sender);
    else if (action == QLatin1String("takePreviousScreenshot:"))
        VeskScreenshotCommands::shared().takePreviousScreenshot(sender);
    else if (action == QLatin1String("takeDelayedScreenshot:"))
        VeskScreenshotCommands::shared().takeDelayedScreenshot(sender);
    else if (action == QLatin1String("takeScrollingScreenshot:"))
        VeskScreenshotCommands::shared().takeScrollingScreenshot(sender);
    else if (action == QLatin1String("recordScreen:") || action == QLatin1String("recordScreen:inHD:"))
        KivraRecordingCommands::shared().recordScreen(sender, true);
    else if (action == QLatin1String("recordFromCamera:"))
        KivraRecordingCommands::shared().recordFromCamera(sender);
    else if (action == QLatin1String("uploadFromClipboard:"))
        VeskPasteboardController::uploadFromClipboard(
            sender,
            VeskSegmentEvent::eventDropCreatedWithUploadSource(KivraConstants::TrackUploadSourcePasteboard));
    else if (action == QLatin1String("uploadFromComputer:")) {
        // The flag is true only for a call without a sender; from the menu it is false. The event
        // is then reported without looking at whether a file was chosen.
        VeskChooseFromDiskController::chooseFileAndUpload(sender.isEmpty());
        track(QStringLiteral("Upload From Computer"), sender);
    } else if (action == QLatin1String("openFailedUploadsFolder:"))
        DesktopOpener::openUrl(QUrl::fromLocalFile(FailedUploadsFolder::path()));
    else if (action == QLatin1String("ignoreAllFailedUploads:"))
        NotificationCenter::defaultCenter().post(QStringLiteral("VeskRemoveAllFailedUploadsNotification"));
    else if (action == QLatin1String("openWebApp:"))
        openWebApp(sender);
    else if (action == QLatin1String("upgradeAccount:"))
        upgradeAccount();
    else if (action == QLatin1String("showPreferences:"))
        showPreferences(QString(), sender);
    else if (action == QLatin1String("getSupport:")) {
        // Opens the same page as Help Centre, but also logs the choice and reports an event.
        Log::info(QStringLiteral("[Kivra] Get support option clicked."));
        WorkspaceLinks::openAddress(QUrl(helpCentreAddress()));
        track(QStringLiteral("get_support_clicked"), sender);
    } else if (action == QLatin1String("visitHelpCenter:"))
        WorkspaceLinks::openAddress(QUrl(helpCentreAddress()));
    else if (action == QLatin1String("sendLogsToKivraClicked:"))
        VeskSupportManager::sharedManager().sendAppLogsToKivra(nullptr);
    else if (action == QLatin1String("showLogsInFinderClicked:"))
        VeskSupportManager::sharedManager().showAppLogsInFinder(nullptr);
    else if (action == QLatin1String("sendFeedback:"))
        VeskSupportManager::composeEmailForFeedback();
    else if (action == QLatin1String("showAboutPanel:"))
        KivraAboutPanel::show();
    else if (action == QLatin1String("factoryPreferencesReset:"))
        factoryPreferencesReset();
    else if (action == QLatin1String("signOut:"))
        SessionServices::shared().signOut(sender);
    else
        handToMainWindow(action);
}

void KivraMenuCommands::handToMainWindow(const QString& action)
{
    // newDrop:, paste:, toggleAutouploadScreenshots:, copyRequestVideoURL and
    // showOnboarding: belong to the main window. New Drop and Paste are the
    // drops list's own commands.
    Log::info(QStringLiteral("[menu] %1 handed to the main window").arg(action));
    // Comes first and for every action handed over, so even a name that nothing below handles
    // brings up the window.
    WindowServices::shared().showMainWindow();
    // The cast gives null when the shared services are of another type. The controller is then
    // null as well, and only copyRequestVideoURL, which needs no window, still works.
    auto* services = dynamic_cast<KivraApplicationServices*>(&ApplicationServices::shared());
    VeskWindowController* controller = services ? services->windowController() : nullptr;
    if (controller && action == QLatin1String("toggleAutouploadScreenshots:")) {
        // The window's command name has no trailing colon, unlike the menu's action name.
        controller->tryToPerform(QStringLiteral("toggleAutouploadScreenshots"));
        return;
    }
    if (action == QLatin1String("copyRequestVideoURL")) {
        KivraDelegate::copyRequestVideoURL();
        return;
    }
    VSKMainWindowViewController* drops = controller ? controller->mainViewController() : nullptr;
    // A null controller or main view controller gives a null list. Past that point the chain
    // relies on the view, the drops controller and the drops view already existing.
    VeskDropsController* list =
        drops ? drops->mainWindowView()->dropsViewController()->dropsView()->veskDropsController() : nullptr;
    // Also ends a toggle that found no controller; the log line above is then the only trace of
    // it.
    if (!list)
        return;
    if (action == QLatin1String("newDrop:"))
        list->newDrop(nullptr);
    else if (action == QLatin1String("paste:"))
        list->paste(nullptr);
}

void KivraMenuCommands::openWebApp(const QString& sender)
{
    KivraWebApp::open(sender);
}

void KivraMenuCommands::upgradeAccount()
{
    Log::info(QStringLiteral("[Kivra] Upgrade account selected from menu."));
    const QUrl address = VSKPlan::plansURL();
    // The query and any user name or password are cut from the logged address only; the browser
    // gets the full one.
    Log::info(QStringLiteral("[Kivra] Opening broswer with URL: %1")
                  .arg(address.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)));
    WorkspaceLinks::openAddress(address);
}

// An empty tab leaves the pane as it is, and the log then names it general.
void KivraMenuCommands::showPreferences(const QString& tab, const QString& sender)
{
    // Tested here as well as in the menu, because this method can be called without going through
    // a menu item.
    if (!VeskAccountController::hasValidAccount()) {
        Log::info(QStringLiteral("[menu] settings not shown: no account"));
        return;
    }
    // Made on first use and kept. A window made just now needs no refresh; a kept one may show
    // values that changed while it was closed.
    if (!m_preferences)
        m_preferences = std::make_unique<KivraPreferencesWindow>();
    else
        m_preferences->refresh();
    if (!tab.isEmpty())
        m_preferences->selectPane(tab);
    Log::info(QStringLiteral("[menu] settings shown at pane %1")
                  .arg(tab.isEmpty() ? QStringLiteral("general") : tab));
    WindowServices::shared().hideMainWindow();
    m_preferences->show();
    // Raising waits 100 ms after show(). The window may be destroyed in that time, so the timer
    // holds a QPointer and checks it; with this object as context, the timer does nothing if the
    // object itself goes first.
    QPointer<KivraPreferencesWindow> window(m_preferences.get());
    QTimer::singleShot(100, this, [window] {
        if (window) {
            window->raise();
            window->activateWindow();
        }
    });
    track(QStringLiteral("modal_preferences_opened"), sender);
}

void KivraMenuCommands::hidePreferences()
{
    // Only closes the window. m_preferences stays set, so the next showPreferences() refreshes the
    // same window instead of making another.
    if (m_preferences)
        m_preferences->close();
}

bool KivraMenuCommands::confirm(const QString& message, const QString& informative) const
{
    // When set, this function answers in place of the dialog, so no window opens and its result is
    // final.
    if (m_confirm)
        return m_confirm(message, informative);
    KivraAlert alert;
    alert.setMessageText(message);
    alert.setInformativeText(informative);
    alert.setAlertStyle(KivraAlert::Informational);
    QPushButton* yes = alert.addButtonWithTitle(tr("Yes"));
    alert.addButtonWithTitle(tr("No"));
    // Only the Yes button confirms; any other response counts as a refusal.
    return alert.runModal() == alert.responseForButton(yes);
}

// Runs in a fixed order: ask, end recordings and panels, close the settings window, wipe the
// store, register the defaults again, sign out. Nothing is changed if the user declines.
void KivraMenuCommands::factoryPreferencesReset()
{
    if (!confirm(ResetMessage, ResetInformative)) {
        Log::info(QStringLiteral("[menu] settings reset declined"));
        return;
    }
    Log::info(QStringLiteral("[menu] resetting every setting to its default"));
    // Ended while the old settings are still in place. With another services type this step is
    // skipped and the reset goes on.
    if (auto* services = dynamic_cast<KivraApplicationServices*>(&ApplicationServices::shared()))
        services->endRecordingAndPanels(true);
    hidePreferences();
    UserDefaults& defaults = UserDefaults::standard();
    defaults.clear();
    defaults.synchronize();
    // Registered again after the wipe, so later reads find default values. The general and the
    // annotation defaults come from separate calls, and both are needed.
    VeskPreferences::registerDefaults();
    VeskAnnotateManager::registerAnnotateDefaults();
    // Left to the end, when the store is already cleared and holds its defaults again.
    VeskAccountController::signOutOfCurrentAccount();
}
