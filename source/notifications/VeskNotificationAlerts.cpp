// The alerts of VeskNotification: the upload failure and the error alerts.

#include "notifications/VeskNotification.h"

#include "foundation/VeskPreferences.h"
#include "foundation/ui/windows/KivraAlert.h"
#include "notifications/VeskNotificationHost.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <QPointer>
#include <QWidget>

namespace {

const QString RetryTitle = QStringLiteral("Retry");
const QString CancelTitle = QStringLiteral("Cancel");
const QString OKTitle = QStringLiteral("OK");

// An alert sheet already on the window, so that a second one stacks on it.
QWidget* sheetParent(QWidget* window)
{
    // A null window is passed on as null, which makes the alert an application-modal window
    // instead of a sheet.
    if (!window)
        return nullptr;
    QWidget* parent = window;
    // Walks down the chain of stacked alerts to its end. With alert A visible on the window and B
    // visible on A, the first pass moves to A, the second to B, and the third finds nothing
    // visible and returns B.
    for (;;) {
        KivraAlert* attached = nullptr;
        // Only direct children count at each level, because an alert deeper down is reached by the
        // next pass. Hidden alerts are skipped: a sheet attached to one would hang on something
        // the user cannot see. Of several visible siblings the last in the list wins.
        for (KivraAlert* alert : parent->findChildren<KivraAlert*>(Qt::FindDirectChildrenOnly)) {
            if (alert->isVisible())
                attached = alert;
        }
        if (!attached)
            return parent;
        parent = attached;
    }
}

} // namespace

void VeskNotification::notifyUploadErrorWithTitle(const QString& title, const QString& description,
                                                  const VeskUpload* upload)
{
    Q_UNUSED(upload);
    // The preference is read on the calling thread, at the time of the failure; changing it later
    // does not affect an alert already queued.
    if (!VeskPreferences::shouldShowAlertNotifications())
        return;
    Dispatch::onMainThread([title, description] { showUploadErrorAlert(title, description); });
}

void VeskNotification::showUploadErrorAlert(const QString& title, const QString& description)
{
    VeskNotification& shared = sharedInstance();
    // The title alone decides what counts as a repeat, so the same title with a new description
    // leaves the shown text as it is. A different title makes a second alert, which then becomes
    // the current one.
    if (const KivraAlert* current = shared.currentAlert(); current && current->messageText() == title)
        return;
    // The alert leaves its owning pointer here and is afterwards only watched: the QPointer turns
    // null if the alert is deleted.
    QPointer<KivraAlert> alert =
        KivraAlert::alertWithMessage(title, RetryTitle, CancelTitle, description).release();
    // Registered before the sheet begins, so that a repeat arriving from then on finds it and the
    // response handler can recognise its own alert.
    shared.setCurrentAlert(alert);
    host().showMainWindow();
    alert->beginSheetModalForWindow(host().mainWindow(), [alert](int response) {
        // Every response other than the first button, Retry, counts as Cancel and only clears the
        // record.
        if (response == KivraAlert::FirstButtonReturn)
            host().retryLastUpload();
        // A newer failure's alert that replaced this one stays the current one.
        if (sharedInstance().currentAlert() == alert)
            sharedInstance().setCurrentAlert(nullptr);
    });
}

void VeskNotification::dismissUploadErrorAlert()
{
    // Reads null both when no failure alert was made and when the last one has been deleted, so
    // calling this at any time is harmless.
    if (KivraAlert* current = sharedInstance().currentAlert()) {
        Log::info(QStringLiteral("[alert] upload failure taken down: %1").arg(current->messageText()));
        current->closeAlert();
    }
}

void VeskNotification::notifyErrorWithTitle(const QString& title, const QString& description)
{
    notifyErrorWithTitle(title, description, QString());
}

void VeskNotification::notifyErrorWithTitle(const QString& title, const QString& description,
                                            const QString& link)
{
    // The link is parsed when the behaviour runs, not when the alert is made. It goes through the
    // host, so an "orvane" link becomes an application command. With an empty link, OK merely
    // closes the alert.
    notifyErrorWithTitle(title, description, link, [link] {
        const QUrl url(link);
        if (!link.isEmpty() && url.isValid())
            host().openURL(url);
    });
}

void VeskNotification::notifyErrorWithTitle(const QString& title, const QString& description,
                                            const QString& link, std::function<void()> okBehavior)
{
    Dispatch::onMainThread([title, description, link, okBehavior = std::move(okBehavior)] {
        showErrorAlert(title, description, link, okBehavior);
    });
}

void VeskNotification::notifyInformationWithTitle(const QString& title, const QString& description)
{
    // The empty link leaves out Cancel, and the empty function means OK has nothing to run.
    Dispatch::onMainThread([title, description] { showErrorAlert(title, description, QString(), {}, true); });
}

void VeskNotification::showErrorAlert(const QString& title, const QString& description, const QString& link,
                                      std::function<void()> okBehavior, bool informational)
{
    const bool isLogout = link == LogoutLink;
    // An empty alternate title leaves OK as the only button. No link gives OK, the logout link
    // gives OK, and any other link gives OK and Cancel.
    const QString alternate = !link.isEmpty() && !isLogout ? CancelTitle : QString();
    KivraAlert* alert = KivraAlert::alertWithMessage(title, OKTitle, alternate, description).release();
    if (informational)
        alert->setAlertStyle(KivraAlert::Informational);
    Log::info(QStringLiteral("[alert] shown: %1").arg(title));
    host().showMainWindow();
    alert->beginSheetModalForWindow(sheetParent(host().mainWindow()),
                                    [isLogout, okBehavior = std::move(okBehavior)](int response) {
                                        // For the logout link a dismissal passes this test too, so
                                        // the behaviour cannot be avoided by closing the alert.
                                        if (response != KivraAlert::FirstButtonReturn && !isLogout)
                                            return;
                                        Dispatch::onMainThread([okBehavior] {
                                            // The function may be empty, as it is for information
                                            // alerts, and calling an empty std::function would
                                            // throw.
                                            if (okBehavior)
                                                okBehavior();
                                        });
                                    });
}
