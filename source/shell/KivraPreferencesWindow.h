#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class QStackedWidget;
class QToolBar;
class VeskButton;
class VeskGeneralPreferencesViewController;
class VeskPreferencesPane;
class VeskProAccountPreferencesViewController;

// The settings window: a title bar with a close button only, a toolbar with
// one on/off item per pane and the selected pane below it. The six panes come
// in a fixed order (General, Shortcuts, Permissions, Recording, Screenshots,
// Account). Selecting the account pane asks for the plans page in the browser
// and goes straight back to the general pane.
class KivraPreferencesWindow : public QWidget
{
    Q_OBJECT
public:
    explicit KivraPreferencesWindow(QWidget* parent = nullptr);
    ~KivraPreferencesWindow() override;

    // The pane identifiers, in the window's order.
    static const QStringList& paneIdentifiers();
    static inline const QString GeneralPane = QStringLiteral("general");
    static inline const QString AccountPane = QStringLiteral("pro");

    QString selectedPane() const;
    // Unknown identifiers are ignored.
    void selectPane(const QString& identifier);
    VeskPreferencesPane* pane(const QString& identifier) const;
    VeskButton* toolbarButton(const QString& identifier) const;
    VeskGeneralPreferencesViewController* generalPane() const { return m_generalPane; }
    VeskProAccountPreferencesViewController* accountPane() const { return m_accountPane; }

    // The window is shown again: the general pane re-reads launch at login,
    // every pane is redrawn and windows opened above the panes go away.
    void refresh();

public slots:
    void toolbarItemDidClick(QObject* sender);

signals:
    void selectedPaneChanged(const QString& identifier);

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void shouldOpenAccountsURL(const QString& identifier);
    // Logs where each pane's toolbar item shows (the tests click them).
    void logToolbarPlaces() const;

    QToolBar* m_toolbar = nullptr;
    QStackedWidget* m_stack = nullptr;
    QList<VeskButton*> m_buttons;
    QList<VeskPreferencesPane*> m_panes;
    VeskGeneralPreferencesViewController* m_generalPane = nullptr;
    VeskProAccountPreferencesViewController* m_accountPane = nullptr;
};
