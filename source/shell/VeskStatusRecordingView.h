#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;

// The recording indicator beside the status item's icon while a recording
// runs: a button that finishes the recording and, when "showTimerInMenubar"
// was on when the indicator was made, the elapsed time. The button stays
// disabled until the first elapsed time arrives, so an early click toggles
// the main window instead. The indicator is part of the status item: a press
// anywhere on it but the enabled button is a press on the item.
class VeskStatusRecordingView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ButtonSize = 16;
    static constexpr int TimerWidth = 40;
    static constexpr int TimerButtonX = 42;
    static constexpr int WidthWithTimer = 58;

    // barThickness: the status bar's height, the least height of the view.
    explicit VeskStatusRecordingView(int barThickness, QWidget* parent = nullptr);
    ~VeskStatusRecordingView() override;

    void setMainAction(std::function<void()> action) { m_mainAction = std::move(action); }
    // A missing text is ignored; the first one enables the button.
    void setupRecordingTimeViewWithValue(const std::optional<QString>& value);
    std::optional<QString> lastTimerValue() const { return m_lastTimerValue; }

    // Whether the point (in the coordinates of the view's parent) lies on the
    // enabled button.
    bool isActionButtonHitAtPoint(const QPoint& point) const;

    bool isEnabled() const { return m_isEnabled; }
    // While disabled every mouse event passes through the view.
    void setIsEnabled(bool enabled);

    QToolButton* mainButton() const { return m_mainButton; }
    QLabel* recordingTimer() const { return m_recordingTimer; }

    // The indicator's image ("Recording-In-Progress"), also the tray entry's.
    static QIcon indicatorIcon();

    void mainButtonAction();

Q_SIGNALS:
    // A press on the view outside the enabled button (on the elapsed time, or
    // on the button while it is off), as the status item's icon reports one.
    void mouseDown(Qt::KeyboardModifiers modifiers);
    void rightMouseDown();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void layoutSubviews();

    std::function<void()> m_mainAction;
    bool m_isEnabled = true;
    QToolButton* m_mainButton = nullptr;
    QLabel* m_recordingTimer = nullptr;
    std::optional<QString> m_lastTimerValue;
};
