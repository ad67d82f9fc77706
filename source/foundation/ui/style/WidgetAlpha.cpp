/*
 * Reads and writes a widget's opacity through its graphics effect and keeps no state of its own.
 * Effects made here carry a dynamic property, by which a later call tells whether it may remove
 * them or only change their opacity.
 */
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

namespace {

// Marks the effects setAlpha made, which it may remove again.
const char* const MadeHere = "kivraWidgetAlpha";

} // namespace

void WidgetAlpha::setAlpha(QWidget* widget, qreal alpha)
{
    if (!widget)
        return;
    alpha = std::clamp(alpha, qreal(0), qreal(1));
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        // A widget holds one effect, and installing another deletes the first, so a different kind
        // of effect ends the call here.
        if (widget->graphicsEffect() || alpha >= 1)
            return;
        // The widget takes ownership of its effect.
        effect = new QGraphicsOpacityEffect(widget);
        effect->setProperty(MadeHere, true);
        effect->setOpacity(alpha);
        widget->setGraphicsEffect(effect);
        return;
    }
    if (alpha >= 1 && effect->property(MadeHere).toBool()) {
        // Qt deletes the removed effect, so the effect pointer must not be used after this.
        widget->setGraphicsEffect(nullptr);
        return;
    }
    effect->setOpacity(alpha);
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
