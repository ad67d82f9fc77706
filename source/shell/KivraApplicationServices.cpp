#include "KivraApplicationServices.h"

#include "KivraDelegate.h"
#include "Log.h"
#include "SignInWindow.h"
#include "VeskAccountController.h"
#include "VeskStatusItemController.h"
#include "VeskURLSchemeManager.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>

KivraApplicationServices::KivraApplicationServices(KivraDelegate* delegate) : m_delegate(delegate) {}

KivraApplicationServices::~KivraApplicationServices()
{
    closeWindows();
}

void KivraApplicationServices::closeWindows()
{
    if (!m_signInWindow)
        return;
    // The web view goes the way Qt expects, through the event queue, while the
    // application object still exists.
    m_signInWindow->hide();
    m_signInWindow->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void KivraApplicationServices::notifyError(const QString& title, const QString& description)
{
    Log::info(QStringLiteral("[notice] %1 %2").arg(title, description));
    if (m_delegate && m_delegate->statusItemController())
        m_delegate->statusItemController()->showMessage(title.isEmpty() ? QStringLiteral("Kivra") : title, description);
}

void KivraApplicationServices::showModalAlert(const QString& message, const QString& button)
{
    QMessageBox box;
    box.setText(message);
    box.addButton(button, QMessageBox::AcceptRole);
    box.exec();
}

void KivraApplicationServices::signOut()
{
    hideMainWindow();
    VeskAccountController::signOutOfCurrentAccount();
    showMainWindow();
}

void KivraApplicationServices::showMainWindow()
{
    if (VeskAccountController::hasValidAccount()) {
        hideMainWindow();
        return;
    }
    if (!m_signInWindow)
        m_signInWindow = new SignInWindow;
    m_signInWindow->show();
    m_signInWindow->raise();
    m_signInWindow->activateWindow();
}

void KivraApplicationServices::hideMainWindow()
{
    // Hidden, not closed: a sign-in finished in the browser still comes back here.
    if (m_signInWindow && VeskAccountController::hasValidAccount()) {
        m_signInWindow->close();
        m_signInWindow->deleteLater();
        return;
    }
    if (m_signInWindow)
        m_signInWindow->hide();
}

void KivraApplicationServices::handleURL(const QUrl& url)
{
    VeskURLSchemeManager::handleUrl(url);
}
