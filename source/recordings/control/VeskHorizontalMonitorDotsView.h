#pragma once

#include <QWidget>

class MicrophoneMonitorDelegate;

// The microphone level as a row of dots: as many lit as the level band of the
// shared monitor's latest reading (VeskMicrophoneMonitor::levelBand), all dim
// while the monitor does not run. A click while microphone access is granted,
// sound is on and nothing was heard tells the delegate (noAudioDetected
// without a completion); a click without access asks for it and hands the
// answer to microphoneAccessChanged. Main thread.
class VeskHorizontalMonitorDotsView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int DotCount = 5;

    explicit VeskHorizontalMonitorDotsView(QWidget* parent = nullptr);
    ~VeskHorizontalMonitorDotsView() override;

    MicrophoneMonitorDelegate* delegate() const { return m_delegate; }
    void setDelegate(MicrophoneMonitorDelegate* delegate) { m_delegate = delegate; }

    // Dots lit now (0..DotCount).
    int litDots() const { return m_lit; }
    // Shows a level (dBFS) as from the monitor.
    void setLevel(float level);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    MicrophoneMonitorDelegate* m_delegate = nullptr;
    int m_lit = 0;
    int m_observer = 0;
    int m_stopObserver = 0;
};
