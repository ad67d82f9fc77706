#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>

#include <optional>

class QSinglePointEvent;
class QWidget;

// One-call looks for any widget: rounded corners with or without the modal
// outline, a background fill (all through the widget's ViewLayer), and
// positions aligned to the device pixels of the widget's window.
class ViewStyle
{
public:
    static void setViewCornerRadius(QWidget* view, qreal radius);
    // With viewCornerRadius.
    static void setDefultViewCornerRadius(QWidget* view);
    // modalCornerRadius, outline 1 (or 0) in #DEE5EA.
    static void setModalCornerRadiusWithBorder(QWidget* view, bool border);
    static void setModalCornerRadius(QWidget* view);
    static void setModalCornerRadiusWithoutBorder(QWidget* view);
    static void setBackgroundWithColor(QWidget* view, const QColor& color);
    // The layer's background, nothing when the widget has no layer or the
    // layer no background. Setting makes the layer; nothing clears it.
    static std::optional<QColor> backgroundColorLayer(const QWidget* view);
    static void setBackgroundColorLayer(QWidget* view, std::optional<QColor> color);

    // Each coordinate times the device pixel ratio of the widget's window,
    // rounded up, divided again. A widget not (yet) in a window uses the
    // ratio of the primary screen.
    static QPointF alignToNearestPixel(const QWidget* view, const QPointF& point);
    static QPointF alignToNearestPixel(const QPointF& point, qreal devicePixelRatio);
    // The event's position in the widget, aligned.
    static QPointF pixelAlignedLocationFromEvent(const QWidget* view, const QSinglePointEvent* event);
    // The pointer's position in the widget now, aligned.
    static QPointF pixelAlignedLocation(const QWidget* view);
    // The widget's visible part with its children, at device pixels.
    static QImage snapshotVisibleRectIncludingSubviews(QWidget* view);
};
