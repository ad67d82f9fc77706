#pragma once

#include <QColor>
#include <QMetaObject>
#include <QWidget>

// One swatch of the colour popover. A swatch with a colour sends triggered()
// on mouse release (the popover chooses its colour); a swatch without a colour
// is a more-colours swatch (opensColorPanelView) that opens the shared colour
// panel instead and takes the colour picked there only when the panel closes.
class ColorBoxControl : public QWidget
{
    Q_OBJECT
public:
    explicit ColorBoxControl(QWidget* parent = nullptr);
    // A swatch of that colour; an invalid colour makes a more-colours swatch.
    explicit ColorBoxControl(const QColor& color, QWidget* parent = nullptr);

    bool opensColorPanelView() const { return m_opensColorPanelView; }
    void setOpensColorPanelView(bool opens) { m_opensColorPanelView = opens; }
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    QColor tempColor() const { return m_tempColor; }

    // The colour panel's action while this swatch serves it: keeps the colour.
    void selectColor(const QColor& color);
    // The colour panel closes: a kept colour becomes the swatch's colour and
    // the swatch sends its action.
    void windowWillClose();

signals:
    void triggered(ColorBoxControl* sender);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void openColorPanel();
    void stopServingPanel();

    bool m_opensColorPanelView = false;
    QColor m_color;
    QColor m_tempColor;
    QMetaObject::Connection m_panelColor;
    QMetaObject::Connection m_panelClosed;
};
