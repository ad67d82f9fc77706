/*
 * Centres a line edit's text by turning the centred rectangle into top and bottom text margins.
 * These depend on the widget's size, font and style, so they are computed in the constructor and
 * again when one of the three changes.
 */
#include "foundation/ui/cells/VeskTextFieldVerticalCell.h"

#include "foundation/ui/cells/TextCellCentring.h"

#include <QEvent>
#include <QStyle>
#include <QStyleOptionFrame>

VeskTextFieldVerticalCell::VeskTextFieldVerticalCell(QWidget* parent) : QLineEdit(parent)
{
    updateTextMargins();
}

QRect VeskTextFieldVerticalCell::titleRect() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    // The style's contents rectangle does not include the text margins, so setting them does not
    // shift the rectangle they are computed from.
    return style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
}

QRect VeskTextFieldVerticalCell::centredTextRect() const
{
    return TextCellCentring::centredRect(titleRect(), fontMetrics().height()).toAlignedRect();
}

void VeskTextFieldVerticalCell::resizeEvent(QResizeEvent* event)
{
    updateTextMargins();
    QLineEdit::resizeEvent(event);
}

void VeskTextFieldVerticalCell::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateTextMargins();
}

void VeskTextFieldVerticalCell::updateTextMargins()
{
    // The line edit draws, edits and selects inside its text area less these
    // margins, which is the centred rectangle.
    const QRect title = titleRect();
    const QRect centred = centredTextRect();
    // With title rows 2 to 21 and centred rows 4 to 19 both margins are 2; the clamp keeps the
    // bottom one from going negative.
    setTextMargins(0, centred.top() - title.top(), 0, std::max(0, title.bottom() - centred.bottom()));
}
