#pragma once

#include <QTimer>
#include <QWidget>

// The spinner of a list's first load: a turning arc, drawn while animating.
// Its opacity is its own (setOpacity) so that it can fade while it shrinks.
class VeskDropsLoadingIndicator : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)

public:
    static constexpr int Size = 32;

    explicit VeskDropsLoadingIndicator(QWidget* parent = nullptr);

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return m_timer.isActive(); }
    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal opacity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
    qreal m_opacity = 1;
};
