#include "foundation/ui/style/WidgetAlpha.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

#include <algorithm>

qreal WidgetAlpha::alpha(const QWidget* widget)
{
    if (!widget)
        return 1.0;
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(widget->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

void WidgetAlpha::setAlpha(QWidget* widget, qreal alpha)
{
    if (!widget)
        return;
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        if (widget->graphicsEffect())
            return;
        // The widget takes ownership of its effect.
        effect = new QGraphicsOpacityEffect(widget);
        effect->setOpacity(std::clamp(alpha, qreal(0), qreal(1)));
        widget->setGraphicsEffect(effect);
        return;
    }
    effect->setOpacity(std::clamp(alpha, qreal(0), qreal(1)));
}

void WidgetAlpha::setAlphaDroppingEffectWhenOpaque(QWidget* widget, qreal alpha)
{
    if (!widget)
        return;
    if (alpha >= 1) {
        if (qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect()))
            widget->setGraphicsEffect(nullptr);
        return;
    }
    setAlpha(widget, alpha);
}
