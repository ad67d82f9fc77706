#pragma once

#include <QObject>

class QWidget;

// The hover fading of segmented controls (any widget will do): resting at
// alpha 0.8, fully opaque under the pointer, 0.35 when disabled. Alpha is the
// widget's QGraphicsOpacityEffect (WidgetAlpha). Main thread.
class SegmentedControlStyle : public QObject
{
    Q_OBJECT

public:
    static constexpr double RestingAlpha = 0.8;
    static constexpr double HoverAlpha = 1.0;

    // Starts following the pointer over the control (once; later calls only
    // set the alpha) and puts it at its resting alpha.
    static void setHover(QWidget* control);
    static bool hasHover(const QWidget* control);
    // What the pointer entering and leaving does; a disabled control is left alone.
    static void mouseEntered(QWidget* control);
    static void mouseExited(QWidget* control);
    // Enables or disables the control: resting alpha when enabled (not 1.0),
    // disabledButtonAlpha when disabled.
    static void setSegmentEnabled(QWidget* control, bool enabled);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SegmentedControlStyle(QWidget* control);
};
