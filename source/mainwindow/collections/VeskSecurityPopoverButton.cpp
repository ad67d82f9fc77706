/*
 * Sets the hand cursor and strips frame and background, so the button shows as left-aligned text.
 */
#include "mainwindow/collections/VeskSecurityPopoverButton.h"

VeskSecurityPopoverButton::VeskSecurityPopoverButton(QWidget* parent) : QPushButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
    setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; }"));
}
