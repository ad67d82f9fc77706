#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class KivraPreferencesWindow;

// The status menu's commands. Each item carries the name of its command (the
// "kivraAction" property) and runs it when triggered; every time the menu opens
// the items are validated: stored global shortcuts are shown as key text (the
// global grab runs them, the menu grabs nothing), commands that need an account
// are disabled without one, and the failed-uploads item only shows while the
// failed-uploads folder holds something.
class KivraMenuCommands : public QObject
{
    Q_OBJECT
public:
    explicit KivraMenuCommands(QObject* parent = nullptr);
    ~KivraMenuCommands() override;

    // The instance the application's services reach (the newest one alive).
    static KivraMenuCommands* current();

    static inline const char* ActionProperty = "kivraAction";
    static QString actionOf(const QAction* item);

    // Appends the command items to the menu, and validates every item that
    // carries a command whenever the menu opens.
    void populate(QMenu* menu);
    void validateMenu(QMenu* menu) const;
    // One item; true when it ends up enabled.
    bool validateMenuItem(QAction* item) const;

    // The commands that stay disabled while no valid account exists.
    static const QStringList& accountActions();
    // Stored shortcut key → command showing it as its key text, in order.
    static const QList<std::pair<QString, QString>>& keyEquivalents();
    // Whether the folder holds anything beyond a lone ".DS_Store" entry.
    static bool failedUploadsFolderHasContent(const QString& folder);

    // Runs the named command; the sender becomes the event source.
    void perform(const QString& action, const QString& sender = QString());

    // Nothing without a valid account; tab, when given, selects that pane.
    void showPreferences(const QString& tab = QString(), const QString& sender = QString());
    void hidePreferences();
    KivraPreferencesWindow* preferencesWindow() const { return m_preferences.get(); }

    // Asks first; on "Yes" closes the settings, removes every stored key,
    // registers the defaults again and signs out.
    void factoryPreferencesReset();
    // How the question is put; the real alert by default. Answers true for "Yes".
    using Confirm = std::function<bool(const QString& message, const QString& informative)>;
    void setConfirmHandler(Confirm confirm) { m_confirm = std::move(confirm); }
    static inline const QString ResetMessage = QStringLiteral("Reset preferences");
    static inline const QString ResetInformative =
        QStringLiteral("Your items are safe, but the preferences will be back to defaults. Continue?");

    // The menu's upgrade command; the recording setup offers it too.
    void upgradeAccount();

private:
    void openWebApp(const QString& sender);
    void handToMainWindow(const QString& action);
    bool confirm(const QString& message, const QString& informative) const;

    std::unique_ptr<KivraPreferencesWindow> m_preferences;
    Confirm m_confirm;
};
