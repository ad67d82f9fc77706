#pragma once

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;

// A small window that lets a tester point the application at another server
// environment: the REST base address ("baseurl"), the sign-in handler
// ("customloginurl") and the update feed ("newAppcasturl"). Applying stores
// the three and relaunches the application; the REST client, the environment
// texts and the update checker read them at start. Nothing is validated.
//
// Offered only in builds whose environment is not "production" (isAvailable).
// The window deletes itself when closed (windowWillClose comes first); an
// owner keeps a QPointer. A relaunch watcher already started keeps running
// after that, until the shell cancels it (cancelRelaunchWatcher).
//
// The text fields take the usual editing keys (cut, copy, paste, select all,
// undo, redo) from Qt itself.
class VeskEnvironment : public QWidget
{
    Q_OBJECT
public:
    static bool isAvailable();

    explicit VeskEnvironment(QWidget* parent = nullptr);

    // Fills the fields from the stored values, shows the window and brings it
    // to the front.
    void windowDidLoad();
    void showCurrentEnvironment();

    // Applying: stores the three addresses (the production defaults for empty
    // fields), relaunches and closes the window.
    void changeEnvironment();
    // The staging switch: rewrites the base and sign-in fields between their
    // production and staging forms. Nothing is stored.
    void switchStaging(bool on);
    // The feed switch: stores "stagingAppcast" (false when switched on) and
    // shows one of the two staging feeds. The feed itself is stored on apply.
    void switchAppcast(bool on);

    // Writes the settings to disk, starts the watcher that opens the
    // application again once this process has ended and asks the application
    // to quit. When the watcher cannot start, logs why and keeps running.
    void relaunchApp();
    // Stops a started watcher, so that quitting does not reopen the
    // application. The shell calls it when the user cancels quitting.
    static void cancelRelaunchWatcher();

    // How the application is asked to quit after the watcher started (by
    // default a queued QCoreApplication::quit). The program the watcher
    // starts is the running executable unless one is given here.
    void setTerminateAction(std::function<void()> action) { m_terminate = std::move(action); }
    void setRelaunchProgram(const QString& program) { m_relaunchProgram = program; }

    QLabel* currentEnvironment() const { return m_currentEnvironment; }
    QLabel* currentLoginUrl() const { return m_currentLoginUrl; }
    QLabel* currentAppcastUrl() const { return m_currentAppcastUrl; }
    QLineEdit* environmentUrlTextField() const { return m_environmentUrlTextField; }
    QLineEdit* loginUrlTextField() const { return m_loginUrlTextField; }
    QLineEdit* appcastUrlTextField() const { return m_appcastUrlTextField; }
    QCheckBox* switchAppcastButton() const { return m_switchAppcastButton; }
    QCheckBox* switchStagingButton() const { return m_switchStagingButton; }

Q_SIGNALS:
    void windowWillClose();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_currentEnvironment = nullptr;
    QLabel* m_currentLoginUrl = nullptr;
    QLabel* m_currentAppcastUrl = nullptr;
    QLineEdit* m_environmentUrlTextField = nullptr;
    QLineEdit* m_loginUrlTextField = nullptr;
    QLineEdit* m_appcastUrlTextField = nullptr;
    QCheckBox* m_switchAppcastButton = nullptr;
    QCheckBox* m_switchStagingButton = nullptr;
    std::function<void()> m_terminate;
    QString m_relaunchProgram;
};
