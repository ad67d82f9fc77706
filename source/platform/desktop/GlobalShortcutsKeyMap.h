#pragma once

#include <QString>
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

    // Texts shown beside an action for its stored shortcut. The modifiers come
    // in the order Control, Option, Shift, Command, each as its Linux key name
    // followed by "+" ("Super+", "Ctrl+", "Alt+", "Shift+": a stored Command is
    // the Super key of the grab), so the key name can follow directly. Empty
    // for no modifiers.
    static QString modifierText(quint32 flags);
    // The key's name as the keyboard shows it ("R", "5", "Return", "F2"); empty
    // when the key code is not in the table.
    static QString keyName(int keyCode);
    static quint32 flagsForQtModifiers(Qt::KeyboardModifiers modifiers);
};
