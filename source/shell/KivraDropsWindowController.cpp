/*
 * Builds the top-level window around one drops list and decides when it may appear. A request to
 * show goes straight to showNow() or, while a capture is in the way, through a polling timer that
 * ends there too. m_showTimer doubles as the waiting flag: it is non-null exactly while a show is
 * pending, and hiding clears it.
 */
#include "KivraDropsWindowController.h"

#include "ApplicationServices.h"
#include "DialogPresenter.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "VeskDropsController.h"

#include <QTimer>
#include <QVBoxLayout>

KivraDropsWindowController::KivraDropsWindowController(QObject* parent) : MainWindowAccess(parent)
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
    // The pointer is guarded, so this does nothing if the window has already gone. Otherwise the
    // layout and the list, its children, go with it.
    delete m_window.data();
}

VeskDropsController* KivraDropsWindowController::dropsController() const
{
    return m_dropsController;
}

void KivraDropsWindowController::showWindow()
{
    // Over a capture overlay the window would cover the area being chosen and
    // take the pointer from it: it comes up once the capture is over.
    if (DialogPresenter::mustWait(m_window)) {
        waitToShow();
        return;
    }
    showNow();
}

void KivraDropsWindowController::waitToShow()
{
    // Further requests join the pending one and do not restart its clock, so repeated calls cannot
    // push the deadline back.
    if (m_showTimer)
        return; // already waiting
    Log::info(QStringLiteral("[main window] shown once the capture is over"));
    m_showTimer = new QTimer(this);
    m_showTimer->setInterval(DialogPresenter::PollIntervalMs);
    m_waitedToShow.start();
    connect(m_showTimer, &QTimer::timeout, this, [this] {
        // Once the longest wait has passed the window is shown even if the capture still seems to
        // be going on.
        const bool late = m_waitedToShow.elapsed() >= DialogPresenter::MaximumWaitMs;
        if (!late && DialogPresenter::mustWait(m_window))
            return;
        // The wait ends before the show, so whoever receives the notification finds no show
        // pending.
        stopWaitingToShow();
        showNow();
    });
    m_showTimer->start();
}

void KivraDropsWindowController::stopWaitingToShow()
{
    if (!m_showTimer)
        return;
    m_showTimer->stop();
    // This can run inside the timer's own timeout signal, where deleting it directly would be
    // unsafe.
    m_showTimer->deleteLater();
    m_showTimer = nullptr;
}

void KivraDropsWindowController::showNow()
{
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    // Posted last, when the window has already been told to show and come forward.
    NotificationCenter::defaultCenter().post(WindowDidShowNotification);
}

void KivraDropsWindowController::hideWindow()
{
    // A pending show must be dropped even if the window is hidden already, or the timer would
    // bring it up later.
    stopWaitingToShow();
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
