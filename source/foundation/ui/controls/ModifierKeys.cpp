/*
 * Tests modifier flags; the forms without arguments query the keys' present state, not the one
 * left by the last event, and pass it to the others.
 */
#include "foundation/ui/controls/ModifierKeys.h"

#include <QGuiApplication>

bool ModifierKeys::isShiftDown()
{
    return isShiftDown(QGuiApplication::queryKeyboardModifiers());
}

bool ModifierKeys::isCommandDown()
{
    return isCommandDown(QGuiApplication::queryKeyboardModifiers());
}

bool ModifierKeys::isShiftDown(Qt::KeyboardModifiers modifiers)
{
    return modifiers.testFlag(Qt::ShiftModifier);
}

bool ModifierKeys::isCommandDown(Qt::KeyboardModifiers modifiers)
{
    return modifiers.testFlag(Qt::ControlModifier);
}
