#pragma once

#include "drops/VSKDrop.h"
#include "foundation/ui/windows/KivraAlert.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

class SystemNotifications;
class VeskNotificationHost;
class VeskUpload;
struct SystemNotificationRequest;

// The one place through which the application tells the user something outside
// its own windows: desktop notices (SystemNotifications) and alerts on the main
// window (KivraAlert). Every operation is static and may be called from any
// thread: a notice is built on the calling thread and handed to the desktop on
// the main thread; alerts are made and run on the main thread.
//
// Each notice carries a user info that a click brings back to
// performNotificationActionForUserInfo: "error" (bool), "dropId" (the drop's
// slug or uuid) and "shareURL" (the link to open). A click opens that drop in
// the annotation editor, else the link, else the main window with its in-app
// notifications panel.
//
// Where both a drop and a link overload exist, pass VSKDropRef{} rather than
// nullptr for "no drop".
class VeskNotification : public QObject
{
    Q_OBJECT

public:
    // What was put on the clipboard after an upload or a copy action.
    enum CopyContentType
    {
        CopyShareLink = 0,
        CopyContent = 1,
        CopyDirectLink = 2,
        CopyDownloadLink = 3,
        CopyEmbedCode = 4,
        CopyGifDirectLink = 5,
    };

    // User-info keys of every notice.
    static inline const QString ErrorKey = QStringLiteral("error");
    static inline const QString DropIdKey = QStringLiteral("dropId");
    static inline const QString ShareURLKey = QStringLiteral("shareURL");
    // Posted by notifyUpdateAvailable, with the user-info keys below.
    static inline const QString UpdateReadyNotification = QStringLiteral("KivraUpdateReady");
    static inline const QString UpdateKey = QStringLiteral("update");
    static inline const QString IsSecurityUpdateKey = QStringLiteral("isSecurityUpdate");
    static inline const QString LogoutLink = QStringLiteral("orvane://logout");
    static inline const QString PasteHint = QStringLiteral("(Ctrl+V to paste)");
    // How long after the call a notice appears.
    static constexpr int TriggerDelayMs = 1000;

    // Made once on the main thread (on first use); holds the upload-failure
    // alert now on screen.
    static VeskNotification& sharedInstance();
    KivraAlert* currentAlert() const { return m_currentAlert.data(); }
    void setCurrentAlert(KivraAlert* alert) { m_currentAlert = alert; }

    // The application's side of the notices; the default host until one is set.
    static void setHost(std::shared_ptr<VeskNotificationHost> host);
    static VeskNotificationHost& host();
    // Where notices go; SystemNotifications::shared() until one is set. Tests
    // set one on a private bus. Main thread.
    static void setSystemNotifications(SystemNotifications* notifications);
    static SystemNotifications& systemNotifications();

    // ---- Desktop notices
    static void notifyLinkUploadedForDrop(const VSKDropRef& drop);
    static void notifyLinkUploadedForDrop(const VSKDropRef& drop, int copyContentType);
    static void notifyLinkIsReadyToShare(const VSKDropRef& drop);
    static void notifyLinkIsReadyToShare(const VSKDropRef& drop, int copyContentType);
    static void notifyLinkCopiedForMultipleDrops();
    static void notifyCopyContentWithDropLink(const VSKDropRef& drop);
    static void notifyCopyContent();
    static void notifyCopyContentPendingCache();
    static void notifyCopyContentCacheComplete(const VSKDropRef& drop);
    static void notifyEmbedCodeReadyToShare();
    static void notifyIsReadyToOpen(const VSKDropRef& drop);
    static void notifyWithTitle(const QString& title, const QString& description);
    static void notifyWithTitle(const QString& title, const QString& description, const VSKDropRef& drop);
    static void notifyWithTitle(const QString& title, const QString& description, const VSKDropRef& drop,
                                bool error);
    // A notice tied to a drop that reports an error; shown only while alert
    // notices are on.
    static void notifyErrorWithTitle(const QString& title, const QString& description,
                                     const VSKDropRef& drop);
    // A notice whose click opens the link.
    static void notifyWithTitle(const QString& title, const QString& description, const QString& link);
    // A notice for an in-app notice of the service: a click opens the drop the
    // object link (else the action link, without "/analytics") names, or the
    // action link.
    static void notifyWithTitle(const QString& title, const QString& description, const QUrl& actionLink,
                                const QUrl& objectLink);
    // The builder every notice above ends in; all but title and description may
    // be empty or false.
    static void notifyWithTitle(const QString& title, const QString& description, const VSKDropRef& drop,
                                const QUrl& defaultURL, bool error, const QUrl& actionLink,
                                const QUrl& objectLink);
    // Hands a built notice to the desktop on the main thread.
    static void addNotificationRequest(const SystemNotificationRequest& request);
    // The notice the builder makes (without handing it over).
    static SystemNotificationRequest buildRequest(const QString& title, const QString& description,
                                                  const VSKDropRef& drop, const QUrl& defaultURL, bool error,
                                                  const QUrl& actionLink, const QUrl& objectLink);

    // ---- Alerts on the main window
    // "Retry" (uploads again what failed) and "Cancel"; shown only while alert
    // notices are on, and not again while one with the same title is up. The
    // upload is not consulted.
    static void notifyUploadErrorWithTitle(const QString& title, const QString& description,
                                           const VeskUpload* upload = nullptr);
    // Takes the upload-failure alert down, as its Cancel would, once nothing
    // failed is left to retry. Main thread.
    static void dismissUploadErrorAlert();
    static void notifyErrorWithTitle(const QString& title, const QString& description);
    // OK opens the link (when one is given).
    static void notifyErrorWithTitle(const QString& title, const QString& description, const QString& link);
    // "OK", plus "Cancel" when a link other than "orvane://logout" is given. The
    // behaviour runs when OK ends the alert, and for the logout link however it
    // ends.
    static void notifyErrorWithTitle(const QString& title, const QString& description, const QString& link,
                                     std::function<void()> okBehavior);
    // The same alert with "OK" only, for news that is not an error: it shows
    // the information icon instead of the warning triangle.
    static void notifyInformationWithTitle(const QString& title, const QString& description);

    // ---- Other
    // Posts "KivraUpdateReady" (no object; "update", "isSecurityUpdate") on the
    // calling thread. The text is not used.
    static void notifyUpdateAvailable(const QString& text, const QVariant& update, bool isSecurityUpdate);
    // Links a click on a notice (desktop or in-app) may open: the web and the
    // application's own "orvane" commands. Other schemes (a "file:" address
    // from the service could name a launcher) are never handed to the desktop.
    static bool isOpenableLink(const QUrl& url);
    // A click on a notice. The completion (optional) runs exactly once.
    static void performNotificationActionForUserInfo(const QVariantMap& userInfo,
                                                     std::function<void()> completion = {});

private:
    VeskNotification();

    static void showErrorAlert(const QString& title, const QString& description, const QString& link,
                               std::function<void()> okBehavior, bool informational = false);
    static void showUploadErrorAlert(const QString& title, const QString& description);
    static void openDrop(const VSKDropRef& drop);

    QPointer<KivraAlert> m_currentAlert;
};
