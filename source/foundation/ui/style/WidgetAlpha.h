#pragma once

#include <QtGlobal>

class QWidget;

// A widget's alpha, kept as a QGraphicsOpacityEffect on the widget. A widget
// without such an effect is fully opaque. A widget that carries another kind of
// effect (a shadow, a blur) keeps it: its alpha cannot be set and stays 1.
//
// An effect setAlpha made goes again once the widget is opaque: Qt draws a
// widget under an effect through a pixmap on every repaint, and one under an
// effect inside another widget's effect not at all (its second painter on
// the same device fails). An opacity effect the widget's own code made (and
// may hold) stays.
class WidgetAlpha
{
public:
    WidgetAlpha() = delete;

    static qreal alpha(const QWidget* widget);
    static void setAlpha(QWidget* widget, qreal alpha);
    // As setAlpha, but at 1 any opacity effect of the widget goes, also one
    // its own code made. For widgets that rest opaque (the texts of a list
    // row, say).
    static void setAlphaDroppingEffectWhenOpaque(QWidget* widget, qreal alpha);
};
