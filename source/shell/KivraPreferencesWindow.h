#pragma once

#include <QStringList>
#include <QWidget>

class QStackedWidget;
class QToolBar;
class VeskButton;
class VeskMASLimitsViewController;

// The settings window: a title bar with a close button only, a toolbar with
// one on/off item per pane and the selected pane below it. The panes come in a
// fixed order (general first). Selecting the account pane asks for the plans
// page in the browser and goes straight back to the general pane.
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
    QWidget* pane(const QString& identifier) const;
    VeskButton* toolbarButton(const QString& identifier) const;
    VeskMASLimitsViewController* accountPane() const { return m_accountPane; }

public slots:
    void toolbarItemDidClick(QObject* sender);

signals:
    void selectedPaneChanged(const QString& identifier);

private:
    void shouldOpenAccountsURL(const QString& identifier);

    QToolBar* m_toolbar = nullptr;
    QStackedWidget* m_stack = nullptr;
    QList<VeskButton*> m_buttons;
    VeskMASLimitsViewController* m_accountPane = nullptr;
};
