/*
 * Passes each toolbar request to the call the application installed, or logs the request's name
 * when there is none. The run methods test their call every time, so calls can be installed or
 * replaced at any moment between requests.
 */
#include "mainwindow/actions/ActionsToolbarServices.h"

#include "platform/Log.h"

// One instance, made on first use. The reference is mutable: the calls assigned through it are
// those later requests find.
ActionsToolbarServices& ActionsToolbarServices::shared()
{
    static ActionsToolbarServices services;
    return services;
}

namespace {
void requested(const QString& what)
{
    Log::info(QStringLiteral("[actions] %1 requested").arg(what));
}
} // namespace

// The log fallback names only the member; sender and inHD are dropped.
void ActionsToolbarServices::run(const QString& member, const QString& sender, bool inHD) const
{
    if (perform)
        perform(member, sender, inHD);
    else
        requested(member);
}

void ActionsToolbarServices::runHideWindow() const
{
    // Invoking an empty std::function throws, hence the test first.
    hideWindow ? hideWindow() : requested(QStringLiteral("hideWindow"));
}

void ActionsToolbarServices::runShowMoreActions() const
{
    showMoreActions ? showMoreActions() : requested(QStringLiteral("showMoreActions"));
}

void ActionsToolbarServices::runOpenWebApp(QWidget* sender) const
{
    openWebApp ? openWebApp(sender) : requested(QStringLiteral("openWebApp"));
}

void ActionsToolbarServices::runShowContextMenu(QWidget* sender) const
{
    showContextMenu ? showContextMenu(sender) : requested(QStringLiteral("showContextMenu"));
}

void ActionsToolbarServices::runShowNotificationsPanel(QWidget* sender) const
{
    showNotificationsPanel ? showNotificationsPanel(sender)
                           : requested(QStringLiteral("showNotificationsPanel"));
}

void ActionsToolbarServices::runShowAchievementsPanel(const Achievements* achievements) const
{
    showAchievementsPanel ? showAchievementsPanel(achievements)
                          : requested(QStringLiteral("showAchievementsPanel"));
}
