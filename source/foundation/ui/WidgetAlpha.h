#pragma once

class QWidget;

// A widget's alpha (0..1), drawn through a QGraphicsOpacityEffect. A widget
// without such an effect is fully opaque; setting 1 keeps the effect (so the
// value reads back) but it then draws as if there were none.
class WidgetAlpha
{
public:
    static double alpha(const QWidget* widget);
    static void setAlpha(QWidget* widget, double alpha);
};
