#pragma once

#include "notifications/PointerButton.h"

#include <QPointer>
#include <QWidget>

// The banner that offers a downloaded update: "UPDATE" installs it (Return
// presses it), the defer button postpones update checks by 120 hours and
// hides the banner. It only forwards to the update controller. Starts hidden;
// whoever embeds it shows it for "KivraUpdateReady" (showForUpdate) and hides
// it on request (hideUpdatePanel).
class UpdateAvailableView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int HideDelayMs = 1000;

    explicit UpdateAvailableView(QWidget* parent = nullptr);

    PointerButton* performUpgradeButton() const { return m_performUpgradeButton; }
    void setPerformUpgradeButton(PointerButton* button);
    // The defer button, made on first use.
    PointerButton* rejectUpgradeButton();

    // What the toolbar does on "KivraUpdateReady": when hidden, shows the
    // banner, without its defer button for a security update. Answers whether
    // it showed it (a visible banner changes nothing).
    bool showForUpdate(bool isSecurityUpdate);
    // Hides the banner a second later.
    void hideUpdatePanel();
    // Shown for an update and not yet hidden again (true from the request on).
    bool isShowing() const { return m_showing; }

    void performAppUpdate();
    void deferAppUpdate();

Q_SIGNALS:
    // The banner asked to be shown or hidden (for a window that hosts it alone).
    void shownForUpdate();
    void hidden();

private:
    QPointer<PointerButton> m_performUpgradeButton;
    PointerButton* m_rejectUpgradeButton = nullptr;
    bool m_showing = false;
};
