#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

// The overlay's spinning progress indicator: twelve spokes turning while it
// animates, in a colour of the owner's choosing, hidden while stopped.
class OverlaySpinner : public QWidget
{
    Q_OBJECT
public:
    static constexpr int StepMs = 80;
    static constexpr int Spokes = 12;

    explicit OverlaySpinner(QWidget* parent = nullptr);

    void setColor(const QColor& color);
    QColor color() const { return m_color; }
    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    QColor m_color = Qt::white;
    int m_step = 0;
};
