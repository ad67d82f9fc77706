/*
 * Hands out the main window's controller and builds the settings menu once, on first request. The
 * menu can be made before the main window exists, because its handlers look the controller up when
 * they run instead of keeping a pointer. Each time the menu is about to show, the controller
 * decides which entries are enabled.
 */
#include "shell/KivraDelegate.h"

#include "foundation/KivraConstants.h"
#include "foundation/SessionServices.h"
#include "foundation/WindowServices.h"
#include "foundation/ui/controls/MenuPlaces.h"
#include "mainwindow/VeskWindowController.h"
#include "platform/Log.h"
#include "shell/KivraApplicationServices.h"

#include <QMenu>
#include <QTimer>

VeskWindowController* KivraDelegate::windowController() const
{
    return m_services ? m_services->windowController() : nullptr;
}

QMenu* KivraDelegate::settingsMenu()
{
    if (m_settingsMenu)
        return m_settingsMenu.get();
    m_settingsMenu = std::make_unique<QMenu>();
    QMenu* const menu = m_settingsMenu.get();
    menu->setObjectName(QStringLiteral("settingsMenu"));
    const auto addEntry = [menu](const QString& title, const QString& action, auto&& perform) {
        QAction* entry = menu->addAction(title);
        entry->setProperty("action", action);
        // The menu is the context object, so the connection ends with it. The lambdas that capture
        // the delegate rely on the delegate owning the menu.
        QObject::connect(entry, &QAction::triggered, menu, perform);
        return entry;
    };
    addEntry(tr("Settings..."), QStringLiteral("showPreferences"),
             [] { WindowServices::shared().showPreferences(QString()); });
    QAction* autoupload =
        addEntry(tr("Auto-upload Screenshots"), QStringLiteral("toggleAutouploadScreenshots"), [this, menu] {
            if (VeskWindowController* controller = windowController())
                controller->toggleAutouploadScreenshots(menu);
        });
    autoupload->setCheckable(true);
    menu->addSeparator();
    addEntry(tr("Sign Out"), QStringLiteral("signOut"),
             [] { SessionServices::shared().signOut(KivraConstants::TrackCampaignMediumMenu); });
    addEntry(tr("Quit Kivra"), QStringLiteral("terminate"), [this] { terminateApp(); });
    // Where each entry shows, once the menu is on the screen, for whoever
    // reads the log (the tests click them).
    connect(menu, &QMenu::aboutToShow, menu, [menu] {
        // aboutToShow comes before the menu is on the screen, so its places are read one event
        // loop turn later. With the menu as context, the timer is dropped if the menu goes first.
        QTimer::singleShot(0, menu, [menu] {
            Log::info(QStringLiteral("[main window] settings menu shown: %1").arg(MenuPlaces::of(menu)));
        });
    });
    // Checks and enabled states follow the controller's validation.
    connect(menu, &QMenu::aboutToShow, menu, [this, menu] {
        VeskWindowController* controller = windowController();
        // Without a controller the entries keep the enabled states they already have.
        if (!controller)
            return;
        for (QAction* entry : menu->actions())
            if (!entry->isSeparator())
                entry->setEnabled(controller->validateMenuItem(entry));
    });
    return menu;
}
