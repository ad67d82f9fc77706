/*
 * Draws a rounded background and border itself and leaves only the icon to the platform style. The
 * constructor and setters fill the colour, width and radius that paintEvent reads at the next
 * repaint.
 */
#include "annotate/controls/VeskAnnotateToolButtonBase.h"

#include "foundation/ui/style/Zovodazarize.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

VeskAnnotateToolButtonBase::VeskAnnotateToolButtonBase(const QRect& frame, const QIcon& image,
                                                       QWidget* parent)
    : MouseDownButton(parent)
{
    setGeometry(frame);
    setFixedSize(frame.size());
    setIcon(image);
    // The icon takes 60 % of the frame: a 30 by 30 button gets an 18 by 18 image.
    setIconSize(frame.size() * 0.6);
    setText(QString());
    setFlat(true);
    // In dark mode the colour stays invalid, which paintEvent takes as no fill.
    if (!Zovodazarize::isDarkMode())
        m_background = Qt::white;
}

void VeskAnnotateToolButtonBase::setBackgroundColor(const QColor& color)
{
    if (m_background == color)
        return;
    m_background = color;
    update();
}

void VeskAnnotateToolButtonBase::setBorder(qreal width, const QColor& color)
{
    m_borderWidth = width;
    m_borderColor = color;
    update();
}

void VeskAnnotateToolButtonBase::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    update();
}

void VeskAnnotateToolButtonBase::paintEvent(QPaintEvent* event)
{
    {
        // This painter must end with its block, since a widget can have only one active painter.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // A pen is centred on its path, so half the width keeps the border inside the widget:
        // width 1 gives 0.5.
        const qreal inset = m_borderWidth / 2;
        path.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_cornerRadius,
                            m_cornerRadius);
        if (m_background.isValid())
            painter.fillPath(path, m_background);
        if (m_borderWidth > 0)
            painter.strokePath(path, QPen(m_borderColor, m_borderWidth));
    }
    // The image as the platform's button draws it.
    QPainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.icon = shownIcon();
    option.features |= QStyleOptionButton::Flat;
    style()->drawControl(QStyle::CE_PushButtonLabel, &option, &painter, this);
    Q_UNUSED(event);
}
