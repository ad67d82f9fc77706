#include "KivraDropsWindowController.h"

#include "ApplicationServices.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "VeskDropsController.h"

#include <QVBoxLayout>

KivraDropsWindowController::KivraDropsWindowController(QObject* parent) : VeskWindowController(parent)
{
    m_window = new QWidget(nullptr, Qt::Window);
    m_window->setObjectName(QStringLiteral("KivraDropsWindow"));
    m_window->setWindowTitle(QStringLiteral("Kivra"));
    m_window->resize(400, 600);
    auto* layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    m_dropsController = new VeskDropsController(VeskDropsListTypeDrops, m_window);
    m_dropsController->setWindowController(this);
    layout->addWidget(m_dropsController);
}

KivraDropsWindowController::~KivraDropsWindowController()
{
    delete m_window.data();
}

VeskDropsController* KivraDropsWindowController::dropsController() const
{
    return m_dropsController;
}

void KivraDropsWindowController::showWindow()
{
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    NotificationCenter::defaultCenter().post(WindowDidShowNotification);
}

void KivraDropsWindowController::hideWindow()
{
    if (m_window)
        m_window->hide();
}

void KivraDropsWindowController::authenticateUser()
{
    Log::info(QStringLiteral("[main window] the service asks for a new sign-in"));
    hideWindow();
    ApplicationServices::shared().signOut();
}

void KivraDropsWindowController::resetForOrganizationChange(bool)
{
    ApplicationServices::shared().reloadAllContent();
}
