/*
 * Paints the frame and text by hand while the field has no focus, and leaves everything to
 * QLineEdit once it has. The hand-drawn path asks the style for the contents area, centres one
 * line in it and draws the elided text.
 */
#include "foundation/ui/cells/RoundedTextFieldCell.h"

#include "foundation/ui/cells/TextCellCentring.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

RoundedTextFieldCell::RoundedTextFieldCell(QWidget* parent) : QLineEdit(parent) {}

QRect RoundedTextFieldCell::titleRectForBounds(const QRect& bounds) const
{
    return TextCellCentring::centredRect(bounds, fontMetrics().height()).toAlignedRect();
}

void RoundedTextFieldCell::paintEvent(QPaintEvent* event)
{
    if (hasFocus()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
    const QRect area =
        style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins());
    const QRect title = titleRectForBounds(area);
    const bool placeholder = text().isEmpty();
    // displayText() respects the echo mode, so a password field keeps its mask here, which text()
    // would not do.
    const QString shown = placeholder ? placeholderText() : displayText();
    painter.setPen(palette().color(placeholder ? QPalette::PlaceholderText : QPalette::Text));
    // Only the horizontal part of the field's alignment is kept; the vertical part is replaced by
    // centring.
    painter.drawText(title, (alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter,
                     fontMetrics().elidedText(shown, Qt::ElideRight, title.width()));
}
