#pragma once

#include "ApplicationServices.h"

#include <QPointer>

class KivraDelegate;
#include "SignInWindow.h"

// What the application's interface offers code below the shell: notices and
// alerts, signing out, the main window (for now the sign-in window while nobody
// is signed in) and the URL commands.
class KivraApplicationServices final : public ApplicationServices
{
public:
    explicit KivraApplicationServices(KivraDelegate* delegate);
    ~KivraApplicationServices() override;

    void notifyError(const QString& title, const QString& description) override;
    void showModalAlert(const QString& message, const QString& button) override;
    void signOut() override;
    void showMainWindow() override;
    void hideMainWindow() override;
    void handleURL(const QUrl& url) override;

    SignInWindow* signInWindow() const { return m_signInWindow; }
    // Closes the windows it opened; at quit, while the application object (and
    // the web engine) still exist.
    void closeWindows();

private:
    QPointer<KivraDelegate> m_delegate;
    QPointer<SignInWindow> m_signInWindow;
};
