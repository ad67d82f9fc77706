#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;

// The floating notice window (380 x 80): on a rounded card a title, a message
// of up to two lines, the button "Record & Take Notes" with its icon, a gear
// menu ("Open Kivra", "Change Notification Settings"), a close button shown
// while the pointer rests on the notice, and a thin bar that fills from left
// to right while the notice counts down to closing itself. Resting on the
// notice pauses the countdown; leaving resumes it. Every way of closing goes
// through closeSmooth, once; afterwards ticks, hovering and a second close do
// nothing. Floats on top on every desktop without taking the focus. Main
// thread only.
class KivraNotificationView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int WindowWidth = 380;
    static constexpr int WindowHeight = 80;
    static constexpr int CardInset = 8;
    static constexpr int TickMs = 16;
    static inline const QString ActionTitle = QStringLiteral("Record & Take Notes");

    KivraNotificationView(const QString& title, const QString& message, std::function<void()> action,
                          double timeout, QWidget* parent = nullptr);

    // Seconds.
    double fullTimeout() const { return m_fullTimeout; }
    double remainingTime() const { return m_remainingTime; }
    void setRemainingTime(double seconds) { m_remainingTime = seconds; }
    // The width of the countdown bar (its width constraint), in points.
    int constraintProgressWidth() const;
    void setConstraintProgressWidth(int width);
    bool isProgressConstraintActive() const { return m_progressConstraintActive; }
    // Asked to close the window (the owner closes it); without one the window
    // closes itself.
    std::function<void()> onRequestClose;

    // Starts or restarts the countdown from now.
    void startDismissTimer();
    bool isCountingDown() const { return m_dismissTimer.isActive(); }
    bool isClosing() const { return m_isClosing; }
    // The card behind the contents.
    QWidget* container() const { return m_container; }

    // One countdown step.
    void handleTick();
    // Pause and resume (the pointer enters and leaves the notice).
    void mouseEntered();
    void mouseExited();
    // The controls' actions.
    void runAction();
    void openSettingsMenu();
    void closePressed();
    void openKivra();
    void changeSettings();
    void closeSmooth();

    QPushButton* actionButton() const { return m_actionButton; }
    QPushButton* gearButton() const { return m_gearButton; }
    QPushButton* closeButton() const { return m_closeButton; }
    // The gear's menu while it is open (null otherwise).
    QMenu* settingsMenu() const { return m_menu; }
    QString title() const;
    QString message() const;

    // The time the countdown runs on, in milliseconds (tests move it by hand);
    // empty puts the steady clock back.
    static void setClockForTesting(std::function<qint64()> nowMs);

Q_SIGNALS:
    // The window is about to close.
    void windowWillClose();

protected:
    void closeEvent(QCloseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    static qint64 nowMs();

    std::function<void()> m_action;
    const double m_fullTimeout;
    QTimer m_dismissTimer;
    std::optional<qint64> m_lastStartTime;
    double m_remainingTime;
    QWidget* m_container = nullptr;
    QLabel* m_iconView = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_messageLabel = nullptr;
    QPushButton* m_actionButton = nullptr;
    QPushButton* m_gearButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QWidget* m_progressBar = nullptr;
    int m_progressWidth = 0;
    bool m_progressConstraintActive = true;
    bool m_hoverTracking = true;
    bool m_isClosing = false;
    QMenu* m_menu = nullptr;
};
