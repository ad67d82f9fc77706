#pragma once

#include "VeskWindowController.h"

#include <QPointer>
#include <QWidget>

class VeskDropsController;

// The window that shows the user's drops list until the main window under the
// status item takes it over: a plain top-level window holding the drops list
// controller. It answers the list's window-controller requests: hiding, going
// to sign-in, reloading everything after an organisation change, and the
// height of a (not yet present) navigation view, which counts as shown. Made
// at the launch step that creates the main window; main thread only.
class KivraDropsWindowController final : public VeskWindowController
{
    Q_OBJECT

public:
    static constexpr int NavigationViewHeight = 48;
    static inline const QString WindowDidShowNotification =
        QStringLiteral("VeskPopoverWindowDidShowNotification");

    explicit KivraDropsWindowController(QObject* parent = nullptr);
    ~KivraDropsWindowController() override;

    QWidget* window() const override { return m_window; }
    VeskDropsController* dropsController() const;

    // Shows the window in front and tells the lists it was shown.
    void showWindow();
    void hideWindow() override;
    void authenticateUser() override;
    void resetForOrganizationChange(bool showLoading) override;
    int heightNavigationView() const override { return NavigationViewHeight; }

private:
    QPointer<QWidget> m_window;
    QPointer<VeskDropsController> m_dropsController;
};
