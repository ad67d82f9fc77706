#pragma once

#include <Qt>
#include <QtGlobal>

// The key codes and modifier flags stored for global shortcuts keep their
// historic numbers (virtual key codes of the keyboard they were first recorded
// on, and its modifier bits). This table maps them to X11 key symbols for the
// grabs and to Qt keys for the recorder and menus.
class GlobalShortcutsKeyMap
{
public:
    static constexpr quint32 ShiftFlag = 0x20000;
    static constexpr quint32 ControlFlag = 0x40000;
    static constexpr quint32 OptionFlag = 0x80000;
    static constexpr quint32 CommandFlag = 0x100000;

    // 0 when the key code is not in the table.
    static quint32 keysymForKeyCode(int keyCode);
    // Qt::Key_unknown when the key code is not in the table.
    static Qt::Key qtKeyForKeyCode(int keyCode);
    // -1 when the key has no stored code.
    static int keyCodeForQtKey(int qtKey);

    // X11 modifier mask: Shift, Control, Mod1 (Alt) for Option, Mod4 (Super)
    // for Command. Other bits are ignored.
    static quint16 x11ModifiersForFlags(quint32 flags);
    static Qt::KeyboardModifiers qtModifiersForFlags(quint32 flags);
    static quint32 flagsForQtModifiers(Qt::KeyboardModifiers modifiers);
};
