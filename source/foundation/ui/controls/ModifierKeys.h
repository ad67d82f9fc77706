#pragma once

#include <Qt>

// The modifier keys held now. Inside the application Command is Control, as Qt
// maps it; shortcuts stored for the whole desktop keep Command as Super.
class ModifierKeys
{
public:
    static bool isShiftDown();
    static bool isCommandDown();

    // The same tests on a given set of modifiers.
    static bool isShiftDown(Qt::KeyboardModifiers modifiers);
    static bool isCommandDown(Qt::KeyboardModifiers modifiers);
};
