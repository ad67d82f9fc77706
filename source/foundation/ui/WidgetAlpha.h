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
};
