#pragma once

#include <QDBusContext>
#include <QDBusVariant>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <QFileDialog>

// The scripting commands on the session bus: the name and interface
// "com.halvex.OrvaneMacOSX" at "/com/halvex/OrvaneMacOSX". Uploads go to the
// upload controller with the source "apple_script"; show and hide post the
// main window's notifications. Bad arguments are answered with the error
// "com.halvex.OrvaneMacOSX.Error.Parameter" and nothing is uploaded. Main thread.
class KivraScriptingService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.halvex.OrvaneMacOSX")
public:
    static inline const QString ServiceName = QStringLiteral("com.halvex.OrvaneMacOSX");
    static inline const QString ObjectPath = QStringLiteral("/com/halvex/OrvaneMacOSX");
    static inline const QString ParameterErrorName =
        QStringLiteral("com.halvex.OrvaneMacOSX.Error.Parameter");

    explicit KivraScriptingService(QObject* parent = nullptr);
    ~KivraScriptingService() override;

    // Takes the name and exports the object on the session bus; false (logged)
    // when the bus or the name is not to be had.
    bool registerOnSessionBus();

    // The chooser opened for a file that cannot be uploaded as given, if any.
    QFileDialog* fileDialog() const { return m_dialog; }

public Q_SLOTS:
    Q_SCRIPTABLE void UploadFile(const QDBusVariant& file);
    Q_SCRIPTABLE void UploadText(const QDBusVariant& text);
    Q_SCRIPTABLE void Bookmark(const QDBusVariant& link);
    Q_SCRIPTABLE void ShowWindow();
    Q_SCRIPTABLE void HideWindow();

private:
    void replyParameterError(const QString& text);
    void chooseFile(const QUrl& where);
    static void uploadFileURL(const QUrl& url);

    QPointer<QFileDialog> m_dialog;
    bool m_registered = false;
};
