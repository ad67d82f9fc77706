#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The running recording as the drops list shows it above its first row: the
// elapsed time and Pause/Resume and Stop buttons. The buttons act through the
// floating control panel in use (the same calls its own buttons make), so the
// recording has one driver whichever of the two the user clicks.
class DropsListRecordingView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int ViewHeight = 48;

    explicit DropsListRecordingView(QWidget* parent = nullptr);

    QLabel* timeLabel() const { return m_timeLabel; }
    QPushButton* pauseButton() const { return m_pauseButton; }
    QPushButton* stopButton() const { return m_stopButton; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void logPlace();
    void updateForState(int state);
    void pauseClicked();
    void stopClicked();

    QLabel* m_timeLabel = nullptr;
    QPushButton* m_pauseButton = nullptr;
    QPushButton* m_stopButton = nullptr;
};
