/*
 * Sets the hand cursor in the text constructor, to which the other delegates.
 */
#include "notifications/PointerButton.h"

PointerButton::PointerButton(QWidget* parent) : PointerButton(QString(), parent) {}

PointerButton::PointerButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setCursor(Qt::PointingHandCursor);
}
