#pragma once

#include "MainWindowAccess.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

class QTimer;
class VeskDropsController;

// The window that shows the user's drops list until the main window under the
// status item takes it over: a plain top-level window holding the drops list
// controller. It answers the list's window-controller requests: hiding, going
// to sign-in, reloading everything after an organisation change, and the
// height of a (not yet present) navigation view, which counts as shown. Made
// at the launch step that creates the main window; main thread only.
class KivraDropsWindowController final : public MainWindowAccess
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

    // Shows the window in front and tells the lists it was shown; while a
    // capture overlay is up or a capture is being taken, once it is over (at
    // most DialogPresenter::MaximumWaitMs later). Hiding drops a pending show.
    void showWindow();
    bool isWaitingToShow() const { return m_showTimer != nullptr; }
    void hideWindow() override;
    void authenticateUser() override;
    void resetForOrganizationChange(bool showLoading) override;
    int heightNavigationView() const override { return NavigationViewHeight; }

private:
    void waitToShow();
    void stopWaitingToShow();
    void showNow();

    QPointer<QWidget> m_window;
    QTimer* m_showTimer = nullptr;
    QElapsedTimer m_waitedToShow;
    QPointer<VeskDropsController> m_dropsController;
};
