/*
 * Draws the title in one of two ways: QLineEdit paints it while it is edited or when it fits, and
 * otherwise a shortened copy is drawn by hand, so text() keeps the full title.
 */
#include "mainwindow/DropTitleField.h"

#include <QPainter>
#include <QStyleOptionFrame>

DropTitleField::DropTitleField(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

bool DropTitleField::isEditing() const
{
    return !isReadOnly() && hasFocus();
}

QString DropTitleField::displayedText() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect textRect = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    // The 4 pixels are the 2 that paintEvent takes off each side: a contents rect 100 wide gives
    // 96 for the text.
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, qMax(0, textRect.width() - 4));
}

void DropTitleField::paintEvent(QPaintEvent* event)
{
    const QString shown = displayedText();
    if (isEditing() || shown == text()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QStyleOptionFrame option;
    initStyleOption(&option);
    QPainter painter(this);
    const QRect textRect =
        style()->subElementRect(QStyle::SE_LineEditContents, &option, this).adjusted(2, 0, -2, 0);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
}
