/*
 * Applies ready-made looks to a widget by setting values on its ViewLayer, which is made on first
 * use, and aligns positions to device pixels. The layer methods do nothing for a null widget. The
 * two pointer methods map a position into the widget first and then round it with
 * alignToNearestPixel.
 */
#include "foundation/ui/style/ViewStyle.h"

#include "foundation/ui/style/RWLegacyMacros.h"
#include "foundation/ui/style/ViewLayer.h"
#include "foundation/ui/style/Zovodazarize.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace {

constexpr qint64 kModalBorderColor = 0xDEE5EA;

qreal ratioOf(const QWidget* view)
{
    // A window handle exists only once the native window has been created, hence the check at each
    // step. With no screen at all the ratio is 1.0.
    if (view && view->window() && view->window()->windowHandle())
        return view->window()->windowHandle()->devicePixelRatio();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

} // namespace

void ViewStyle::setViewCornerRadius(QWidget* view, qreal radius)
{
    ViewLayer* layer = ViewLayer::of(view);
    if (!layer)
        return;
    layer->setMasksToBounds(true);
    layer->setCornerRadius(radius);
    layer->setOpaque(true);
}

void ViewStyle::setDefultViewCornerRadius(QWidget* view)
{
    setViewCornerRadius(view, Zovodazarize::viewCornerRadius());
}

void ViewStyle::setModalCornerRadiusWithBorder(QWidget* view, bool border)
{
    ViewLayer* layer = ViewLayer::of(view);
    if (!layer)
        return;
    layer->setMasksToBounds(true);
    layer->setCornerRadius(Zovodazarize::modalCornerRadius());
    layer->setOpaque(true);
    // The border goes through the same path either way: width 0 hides an outline from an earlier
    // call and makes none otherwise.
    layer->setBorderWidth(border ? 1 : 0);
    layer->setBorderColor(NSColorFromRGB(kModalBorderColor));
}

void ViewStyle::setModalCornerRadius(QWidget* view)
{
    setModalCornerRadiusWithBorder(view, true);
}

void ViewStyle::setModalCornerRadiusWithoutBorder(QWidget* view)
{
    setModalCornerRadiusWithBorder(view, false);
}

void ViewStyle::setBackgroundWithColor(QWidget* view, const QColor& color)
{
    ViewLayer* layer = ViewLayer::of(view);
    if (!layer)
        return;
    // Unlike setBackgroundColorLayer this also turns clipping on, so that once the layer has a
    // corner radius the children are cut to the rounded shape too.
    layer->setMasksToBounds(true);
    layer->setBackgroundColor(color);
}

std::optional<QColor> ViewStyle::backgroundColorLayer(const QWidget* view)
{
    // Reads through existing, so asking for the colour does not make a layer.
    const ViewLayer* layer = ViewLayer::existing(view);
    return layer ? layer->backgroundColor() : std::nullopt;
}

void ViewStyle::setBackgroundColorLayer(QWidget* view, std::optional<QColor> color)
{
    if (ViewLayer* layer = ViewLayer::of(view))
        layer->setBackgroundColor(std::move(color));
}

QPointF ViewStyle::alignToNearestPixel(const QPointF& point, qreal devicePixelRatio)
{
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // At ratio 2 a coordinate of 10.2 becomes 20.4, then 21, then 10.5; at ratio 1 it becomes 11.
    // A ratio of 0 or less was replaced by 1 above, which keeps the division valid.
    return {std::ceil(point.x() * ratio) / ratio, std::ceil(point.y() * ratio) / ratio};
}

QPointF ViewStyle::alignToNearestPixel(const QWidget* view, const QPointF& point)
{
    return alignToNearestPixel(point, ratioOf(view));
}

QPointF ViewStyle::pixelAlignedLocationFromEvent(const QWidget* view, const QSinglePointEvent* event)
{
    if (!view || !event)
        return {};
    // The scene position is relative to the window, so the result is right even when the event was
    // delivered to another widget of the same window.
    const QPointF inWindow = event->scenePosition();
    const QWidget* window = view->window();
    return alignToNearestPixel(view, view->mapFrom(window, inWindow));
}

QPointF ViewStyle::pixelAlignedLocation(const QWidget* view)
{
    if (!view)
        return {};
    return alignToNearestPixel(view, QPointF(view->mapFromGlobal(QCursor::pos())));
}

QImage ViewStyle::snapshotVisibleRectIncludingSubviews(QWidget* view)
{
    if (!view)
        return {};
    // The region is empty for a hidden widget, for instance, and the whole rectangle is grabbed
    // then.
    QRect visible = view->visibleRegion().boundingRect();
    if (visible.isEmpty())
        visible = view->rect();
    return view->grab(visible).toImage();
}
