#pragma once

#include <QtGlobal>

class QWidget;

// A widget's alpha, kept as a QGraphicsOpacityEffect on the widget. A widget
// without such an effect is fully opaque. A widget that carries another kind of
// effect (a shadow, a blur) keeps it: its alpha cannot be set and stays 1.
class WidgetAlpha
{
public:
    WidgetAlpha() = delete;

    static qreal alpha(const QWidget* widget);
    static void setAlpha(QWidget* widget, qreal alpha);
    // As setAlpha, but at 1 the widget's opacity effect goes: a widget under
    // an effect is drawn through it on every repaint, even when opaque. For
    // widgets that rest opaque (the texts of a list row, say).
    static void setAlphaDroppingEffectWhenOpaque(QWidget* widget, qreal alpha);
};
