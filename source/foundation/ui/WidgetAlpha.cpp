/*
 * Reads and sets opacity through a QGraphicsOpacityEffect, which setAlpha creates on first need
 * and then reuses.
 */
#include "WidgetAlpha.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

#include <algorithm>

double WidgetAlpha::alpha(const QWidget* widget)
{
    // No widget reads as 0, whereas a widget without an opacity effect reads as 1.
    if (!widget)
        return 0;
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(widget->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

void WidgetAlpha::setAlpha(QWidget* widget, double alpha)
{
    if (!widget)
        return;
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect); // the widget owns it from here
    }
    // Out-of-range values are pulled to the nearest limit, so 1.5 becomes 1.
    effect->setOpacity(std::clamp(alpha, 0.0, 1.0));
}
