/*
 * Fills the widget with one colour and animates the opacity of a graphics effect on it, so the
 * pulse fades everything the widget shows. Starting removes the old pulse, finds or installs the
 * effect, and then runs a new group on it.
 */
#include "foundation/ui/controls/GlowingNSView.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>

namespace {

QPropertyAnimation* leg(QGraphicsOpacityEffect* effect, qreal from, qreal to, QObject* parent)
{
    auto* animation = new QPropertyAnimation(effect, "opacity", parent);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(1000);
    animation->setEasingCurve(QEasingCurve::InOutSine);
    return animation;
}

} // namespace

GlowingNSView::GlowingNSView(QWidget* parent) : QWidget(parent), m_baseColor(QColor::fromRgbF(0, 0, 0, 0.5))
{
}

void GlowingNSView::startGlowing(const QColor& color, qreal from, qreal to)
{
    // The old pulse must go first, or both would keep writing the opacity of the same effect.
    if (m_animation) {
        m_animation->stop();
        delete m_animation;
    }
    m_baseColor = color;
    update();

    // A widget holds one graphics effect and deletes it when another is set, so an opacity effect
    // already there is reused, while one of another kind is replaced.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
    }
    // There and back, one second each way, without end.
    auto* pulse = new QSequentialAnimationGroup(this);
    pulse->setObjectName(QStringLiteral("glow"));
    pulse->addAnimation(leg(effect, from, to, pulse));
    // This leg ends where the first begins, so the loop has no jump: with 0.3 and 1 the opacity
    // runs 0.3, 1, 0.3 in two seconds.
    pulse->addAnimation(leg(effect, to, from, pulse));
    pulse->setLoopCount(-1);
    m_animation = pulse;
    pulse->start();
}

void GlowingNSView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_baseColor);
}
