/*
 * Gives the Settings panes their toolbar icons, their refill on showing, the upgrade offer and the
 * analytics call; the refill goes through the virtual viewWillAppear, so a pane can keep its
 * controls current by overriding that alone.
 */
#include "settings/VeskPreferencesPane.h"

#include "foundation/AnalyticsReporter.h"
#include "service/VeskAccountController.h"
#include "service/ui/VeskUpgradeWindow.h"

#include <QShowEvent>

VeskPreferencesPane::VeskPreferencesPane(QWidget* parent) : QWidget(parent) {}

QIcon VeskPreferencesPane::toolbarItemImage() const
{
    return QIcon(QStringLiteral(":/settings/%1.svg").arg(toolbarItemImageName()));
}

QIcon VeskPreferencesPane::toolbarItemImageSelected() const
{
    return QIcon(QStringLiteral(":/settings/%1-selected.svg").arg(toolbarItemImageName()));
}

void VeskPreferencesPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; only a show made by the application itself refills the controls.
    if (!event->spontaneous())
        viewWillAppear();
}

bool VeskPreferencesPane::upgradeClicked(const QString& title, int feature)
{
    if (VeskAccountController::isProAccount())
        return false;
    VeskUpgradeWindow& upgrade = VeskUpgradeWindow::sharedController();
    upgrade.setWindowTitle(title);
    upgrade.setFeature(feature);
    upgrade.setParent(window());
    track(QStringLiteral("upgrade_clicked"), {{QStringLiteral("feature"), upgrade.windowTitle()}});
    return true;
}

void VeskPreferencesPane::track(const QString& event, const QVariantMap& properties, const QString& source)
{
    AnalyticsReporter::shared().trackEvent(event, properties, source);
}
