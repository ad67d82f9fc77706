#pragma once

#include <QColor>
#include <QObject>

#include <optional>

class QWidget;
class ViewLayerOutline;

// The drawn backing of a widget: a background fill, a corner radius, an
// outline on top of the widget and its children, and clipping to the rounded
// shape. A widget has one once it is "layer-backed" (ViewLayer::of with
// create); the layer is a child of the widget and draws the fill before the widget's
// own paint event.
// Main thread.
class ViewLayer : public QObject
{
    Q_OBJECT

public:
    // The widget's layer; made when create is set and there is none.
    static ViewLayer* of(QWidget* widget, bool create = true);
    static const ViewLayer* existing(const QWidget* widget);

    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool masks);
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }
    qreal borderWidth() const { return m_borderWidth; }
    void setBorderWidth(qreal width);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor& color);
    std::optional<QColor> backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<QColor> color);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ViewLayer(QWidget* widget);
    void updateMask();
    void paintBackground();
    void updateOutline();

    QWidget* m_widget;
    qreal m_cornerRadius = 0;
    bool m_masksToBounds = false;
    bool m_opaque = false;
    qreal m_borderWidth = 0;
    QColor m_borderColor = Qt::black;
    std::optional<QColor> m_backgroundColor;
    ViewLayerOutline* m_outline = nullptr; // a child of the widget, made with the first outline
};
