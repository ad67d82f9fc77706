#pragma once

#include <QColor>
#include <QRectF>
#include <QSize>
#include <QString>

class QAbstractButton;
class QIcon;
class QPainter;

// The paint code of a VeskButton. The button asks its cell to draw the whole
// control; the base class draws what a plain borderless button shows: its image
// (the alternate one while pressed or on), then its title, centred, in the
// button's font and text colour. Cells override the steps they change.
class ButtonCell
{
public:
    virtual ~ButtonCell() = default;

    void draw(QPainter& painter, const QAbstractButton& button);

    // The frame the interior is drawn in is the button's rectangle.
    virtual void drawInterior(QPainter& painter, const QRectF& frame, const QAbstractButton& button);
    virtual void drawTitle(QPainter& painter, const QString& title, const QRectF& frame,
                           const QAbstractButton& button);
    virtual void drawImage(QPainter& painter, const QRectF& frame, const QAbstractButton& button);

    // Where the title and the image go in the given bounds. The base title
    // rectangle is the bounds, below the image when the button has one above it;
    // the base image rectangle is the icon's size, centred in the bounds.
    virtual QRectF titleRectForBounds(const QRectF& bounds, const QAbstractButton& button) const;
    virtual QRectF imageRectForBounds(const QRectF& bounds, const QAbstractButton& button) const;

    // The size the button asks its layout for, given what a plain push button
    // of its title and image would ask for: that size, unless the cell draws
    // more around its content.
    virtual QSize sizeThatFits(const QSize& platformHint, const QAbstractButton& button) const;

    // Whether the image should sit above the title instead of in the middle.
    bool imageAbove() const { return m_imageAbove; }
    void setImageAbove(bool above) { m_imageAbove = above; }

protected:
    // The image the button shows in its current state.
    static QIcon currentImage(const QAbstractButton& button);
    // The title centred in the frame, in the button's font and the colour given.
    static void drawCentredTitle(QPainter& painter, const QString& title, const QRectF& frame,
                                 const QAbstractButton& button, const QColor& colour);

private:
    bool m_imageAbove = false;
};
