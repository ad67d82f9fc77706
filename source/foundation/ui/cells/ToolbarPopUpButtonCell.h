#pragma once

#include <QImage>
#include <QRect>
#include <QString>

class QPainter;
class QPalette;

// The cell of the annotation toolbar's pop-up buttons: a pull-down face
// without arrow or border that keeps the button's on/off state (0 off, 1 on)
// and shows it in its drawing. While the button is pressed the arrow image
// sits in the frame's far corner (drawn as if off). The selected item's image
// is centred (moved 1 point left) and drawn as a template (tinted with the
// palette's text colour) when the state is on or the window is not the active
// one, in its own colours otherwise. Without an image the title is drawn on a
// plain face, filled while on or highlighted.
class ToolbarPopUpButtonCell
{
public:
    int state() const { return m_state; }
    void setState(int state) { m_state = state; }
    QImage arrowImage() const { return m_arrowImage; }
    void setArrowImage(const QImage& image) { m_arrowImage = image; }

    // Whether the item's image is drawn as a template for that state and window.
    bool drawsTemplate(bool inActiveWindow) const { return m_state != 0 || !inActiveWindow; }
    // Where the arrow goes in a frame: the far corner, in whole points.
    QPoint arrowOrigin(const QRect& frame) const;
    // Where an image of that size goes in a frame: centred, 1 point to the left.
    static QPoint imageOrigin(const QRect& frame, const QSize& imageSize);

    void draw(QPainter& painter, const QRect& frame, const QString& title, const QPalette& palette,
              bool highlighted) const;
    void draw(QPainter& painter, const QRect& frame, const QImage& itemImage, const QPalette& palette,
              bool highlighted, bool enabled, bool inActiveWindow) const;

private:
    int m_state = 0;
    QImage m_arrowImage;
};
