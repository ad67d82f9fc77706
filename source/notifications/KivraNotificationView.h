#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

// The floating notice window: a title, a message, an action button, a close
// button and a progress bar that fills as the countdown runs; the countdown
// pauses while the pointer rests on the notice. It closes itself when the
// action has run, when its close button is pressed and when the countdown
// ends; closing deletes it. Shown without taking the focus.
class KivraNotificationView : public QWidget
{
    Q_OBJECT

public:
    KivraNotificationView(const QString& title, const QString& message, std::function<void()> action,
                          double timeout, QWidget* parent = nullptr);

    // Seconds.
    double fullTimeout() const { return m_fullTimeout; }
    double remainingTime() const { return m_remainingTime; }
    void setRemainingTime(double seconds) { m_remainingTime = seconds; }
    // The width of the progress bar's filled part, in points.
    int constraintProgressWidth() const;
    void setConstraintProgressWidth(int width);
    // Asked to close (action run, close pressed, countdown ended); without one
    // the window closes itself.
    std::function<void()> onRequestClose;

    // Starts counting remainingTime down.
    void startDismissTimer();
    bool isCountingDown() const { return m_tick.isActive(); }

    QPushButton* actionButton() const { return m_actionButton; }
    QPushButton* closeButton() const { return m_closeButton; }
    QString title() const;
    QString message() const;

Q_SIGNALS:
    // The window is about to close.
    void windowWillClose();

protected:
    void closeEvent(QCloseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void tick();
    void requestClose();

    const double m_fullTimeout;
    double m_remainingTime;
    std::function<void()> m_action;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_actionButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QWidget* m_progress = nullptr;
    QTimer m_tick;
    QElapsedTimer m_sinceTick;
    bool m_closing = false;
};
