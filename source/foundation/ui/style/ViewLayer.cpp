/*
 * Gives a widget a rounded fill, clipping and an outline without subclassing it. The layer finds
 * its way back to the widget's events through an event filter: a paint draws the fill, a resize
 * renews the mask and the outline's geometry, and a new child puts the outline back on top. The
 * corner radius is shared by fill, mask and outline, so changing it refreshes all three.
 */
#include "foundation/ui/style/ViewLayer.h"

#include "foundation/ui/style/ViewLayerOutline.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

namespace {

constexpr const char* kLayerObjectName = "kivra.viewLayer";

} // namespace

ViewLayer::ViewLayer(QWidget* widget) : QObject(widget), m_widget(widget)
{
    setObjectName(QLatin1String(kLayerObjectName));
    widget->installEventFilter(this);
}

ViewLayer* ViewLayer::of(QWidget* widget, bool create)
{
    if (!widget)
        return nullptr;
    // The object name marks the layer among the widget's children. The search stays at direct
    // children, or the layer of a nested widget could be taken for this one's.
    auto* layer = widget->findChild<ViewLayer*>(QLatin1String(kLayerObjectName), Qt::FindDirectChildrenOnly);
    if (!layer && create)
        layer = new ViewLayer(widget); // owned by the widget
    return layer;
}

const ViewLayer* ViewLayer::existing(const QWidget* widget)
{
    return widget ? widget->findChild<const ViewLayer*>(QLatin1String(kLayerObjectName),
                                                        Qt::FindDirectChildrenOnly)
                  : nullptr;
}

void ViewLayer::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    updateMask();
    updateOutline();
    m_widget->update();
}

void ViewLayer::setMasksToBounds(bool masks)
{
    m_masksToBounds = masks;
    updateMask();
    m_widget->update();
}

void ViewLayer::setBorderWidth(qreal width)
{
    m_borderWidth = width;
    updateOutline();
}

void ViewLayer::setBorderColor(const QColor& color)
{
    m_borderColor = color;
    updateOutline();
}

void ViewLayer::setBackgroundColor(std::optional<QColor> color)
{
    m_backgroundColor = std::move(color);
    m_widget->update();
}

bool ViewLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_widget)
        return false;
    if (event->type() == QEvent::Resize) {
        updateMask();
        if (m_outline)
            m_outline->setGeometry(m_widget->rect());
    } else if (event->type() == QEvent::ChildAdded && m_outline) {
        m_outline->raise(); // over children added later too
    } else if (event->type() == QEvent::Paint) {
        paintBackground(); // under the widget's own drawing
    }
    // False lets the widget handle the event itself afterwards; true on a paint event would
    // suppress its own drawing.
    return false;
}

void ViewLayer::updateMask()
{
    // Both conditions are read here, so radius and clipping may be set in either order, and taking
    // either away drops the mask.
    if (m_masksToBounds && m_cornerRadius > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(m_widget->rect()), m_cornerRadius, m_cornerRadius);
        m_widget->setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else if (!m_widget->mask().isEmpty()) {
        m_widget->clearMask();
    }
}

void ViewLayer::paintBackground()
{
    if (!m_backgroundColor || !m_backgroundColor->isValid())
        return;
    // The painter ends with this function, before the widget's paint event opens its own; Qt
    // allows one painter at a time on a device.
    QPainter painter(m_widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(*m_backgroundColor);
    painter.drawRoundedRect(QRectF(m_widget->rect()), m_cornerRadius, m_cornerRadius);
}

void ViewLayer::updateOutline()
{
    // No outline widget is made until a width above 0 is asked for. Once made it is kept, and a
    // width of 0 only hides it.
    if (!m_outline && m_borderWidth <= 0)
        return;
    if (!m_outline)
        m_outline = new ViewLayerOutline(m_widget); // owned by the widget
    m_outline->setGeometry(m_widget->rect());
    m_outline->setOutline(m_borderWidth, m_borderColor, m_cornerRadius);
    m_outline->raise();
}
