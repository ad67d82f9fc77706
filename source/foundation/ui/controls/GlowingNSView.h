#pragma once

#include <QAbstractAnimation>
#include <QColor>
#include <QPointer>
#include <QWidget>

// A view that glows by pulsing its opacity: filled with its base colour, its
// alpha swings between two values, one second each way with ease-in-out, for
// as long as it lives. Starting again replaces the running pulse.
class GlowingNSView : public QWidget
{
    Q_OBJECT

public:
    explicit GlowingNSView(QWidget* parent = nullptr);

    QColor baseColor() const { return m_baseColor; }

    void startGlowing(const QColor& color, qreal from, qreal to);

    // The running pulse (named "glow"), or null before the first start.
    QAbstractAnimation* glowAnimation() const { return m_animation; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_baseColor;
    QPointer<QAbstractAnimation> m_animation;
};
