/*
 * Translates stored shortcut numbers for the rest of the program through one fixed table of keys
 * and four modifier flags. The table ties each stored key code to an X11 key symbol and a Qt key,
 * and is searched from either the key code or the Qt key. Modifier flags are converted bit by bit
 * to X11 masks, Qt modifiers or text. Nothing here keeps state, so the methods can be called in
 * any order.
 */
#include "platform/desktop/GlobalShortcutsKeyMap.h"

#include <QKeySequence>

#include <xcb/xproto.h>

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysym.h>

namespace {

// One row joins three names of the same key. Letters use the lower-case symbol, the one the key
// gives without Shift; Shift itself is held in the modifier flags.
struct KeyEntry
{
    // Codes start at 0, which is the A key, so 0 must not be taken for "no key".
    int keyCode;
    quint32 keysym;
    Qt::Key qtKey;
};

// Stored key code, X11 key symbol, Qt key.
constexpr KeyEntry kKeys[] = {
    {0x00, XK_a, Qt::Key_A},
    {0x01, XK_s, Qt::Key_S},
    {0x02, XK_d, Qt::Key_D},
    {0x03, XK_f, Qt::Key_F},
    {0x04, XK_h, Qt::Key_H},
    {0x05, XK_g, Qt::Key_G},
    {0x06, XK_z, Qt::Key_Z},
    {0x07, XK_x, Qt::Key_X},
    {0x08, XK_c, Qt::Key_C},
    {0x09, XK_v, Qt::Key_V},
    {0x0B, XK_b, Qt::Key_B},
    {0x0C, XK_q, Qt::Key_Q},
    {0x0D, XK_w, Qt::Key_W},
    {0x0E, XK_e, Qt::Key_E},
    {0x0F, XK_r, Qt::Key_R},
    {0x10, XK_y, Qt::Key_Y},
    {0x11, XK_t, Qt::Key_T},
    {0x12, XK_1, Qt::Key_1},
    {0x13, XK_2, Qt::Key_2},
    {0x14, XK_3, Qt::Key_3},
    {0x15, XK_4, Qt::Key_4},
    {0x16, XK_6, Qt::Key_6},
    {0x17, XK_5, Qt::Key_5},
    {0x18, XK_equal, Qt::Key_Equal},
    {0x19, XK_9, Qt::Key_9},
    {0x1A, XK_7, Qt::Key_7},
    {0x1B, XK_minus, Qt::Key_Minus},
    {0x1C, XK_8, Qt::Key_8},
    {0x1D, XK_0, Qt::Key_0},
    {0x1E, XK_bracketright, Qt::Key_BracketRight},
    {0x1F, XK_o, Qt::Key_O},
    {0x20, XK_u, Qt::Key_U},
    {0x21, XK_bracketleft, Qt::Key_BracketLeft},
    {0x22, XK_i, Qt::Key_I},
    {0x23, XK_p, Qt::Key_P},
    {0x24, XK_Return, Qt::Key_Return},
    {0x25, XK_l, Qt::Key_L},
    {0x26, XK_j, Qt::Key_J},
    {0x27, XK_apostrophe, Qt::Key_Apostrophe},
    {0x28, XK_k, Qt::Key_K},
    {0x29, XK_semicolon, Qt::Key_Semicolon},
    {0x2A, XK_backslash, Qt::Key_Backslash},
    {0x2B, XK_comma, Qt::Key_Comma},
    {0x2C, XK_slash, Qt::Key_Slash},
    {0x2D, XK_n, Qt::Key_N},
    {0x2E, XK_m, Qt::Key_M},
    {0x2F, XK_period, Qt::Key_Period},
    {0x30, XK_Tab, Qt::Key_Tab},
    {0x31, XK_space, Qt::Key_Space},
    {0x32, XK_grave, Qt::Key_QuoteLeft},
    {0x33, XK_BackSpace, Qt::Key_Backspace},
    {0x35, XK_Escape, Qt::Key_Escape},
    {0x40, XK_F17, Qt::Key_F17},
    {0x4F, XK_F18, Qt::Key_F18},
    {0x50, XK_F19, Qt::Key_F19},
    {0x5A, XK_F20, Qt::Key_F20},
    {0x60, XK_F5, Qt::Key_F5},
    {0x61, XK_F6, Qt::Key_F6},
    {0x62, XK_F7, Qt::Key_F7},
    {0x63, XK_F3, Qt::Key_F3},
    {0x64, XK_F8, Qt::Key_F8},
    {0x65, XK_F9, Qt::Key_F9},
    {0x67, XK_F11, Qt::Key_F11},
    {0x69, XK_F13, Qt::Key_F13},
    {0x6A, XK_F16, Qt::Key_F16},
    {0x6B, XK_F14, Qt::Key_F14},
    {0x6D, XK_F10, Qt::Key_F10},
    {0x6F, XK_F12, Qt::Key_F12},
    {0x71, XK_F15, Qt::Key_F15},
    {0x72, XK_Help, Qt::Key_Help},
    {0x73, XK_Home, Qt::Key_Home},
    {0x74, XK_Page_Up, Qt::Key_PageUp},
    {0x75, XK_Delete, Qt::Key_Delete},
    {0x76, XK_F4, Qt::Key_F4},
    {0x77, XK_End, Qt::Key_End},
    {0x78, XK_F2, Qt::Key_F2},
    {0x79, XK_Page_Down, Qt::Key_PageDown},
    {0x7A, XK_F1, Qt::Key_F1},
    {0x7B, XK_Left, Qt::Key_Left},
    {0x7C, XK_Right, Qt::Key_Right},
    {0x7D, XK_Down, Qt::Key_Down},
    {0x7E, XK_Up, Qt::Key_Up},
};

// Searches from the start, so the table needs no order. A code in a gap, such as 0x0A, gives null,
// which the callers turn into their own "unknown" value.
const KeyEntry* entryForKeyCode(int keyCode)
{
    for (const KeyEntry& entry : kKeys) {
        if (entry.keyCode == keyCode)
            return &entry;
    }
    return nullptr;
}

} // namespace

// 0 stands for an unknown code, and GlobalShortcuts::bind refuses the shortcut on it.
quint32 GlobalShortcutsKeyMap::keysymForKeyCode(int keyCode)
{
    const KeyEntry* entry = entryForKeyCode(keyCode);
    return entry ? entry->keysym : 0;
}

Qt::Key GlobalShortcutsKeyMap::qtKeyForKeyCode(int keyCode)
{
    const KeyEntry* entry = entryForKeyCode(keyCode);
    return entry ? entry->qtKey : Qt::Key_unknown;
}

// The reverse search returns -1 for a Qt key outside the table, because 0 is a valid code.
// Key_Enter is first changed to Key_Return and so gives 0x24.
int GlobalShortcutsKeyMap::keyCodeForQtKey(int qtKey)
{
    // Return and Enter share the stored code of the main Return key.
    if (qtKey == Qt::Key_Enter)
        qtKey = Qt::Key_Return;
    for (const KeyEntry& entry : kKeys) {
        if (entry.qtKey == qtKey)
            return entry.keyCode;
    }
    return -1;
}

// Option becomes Mod1 and Command Mod4; other bits in the flags are ignored. Control with Shift
// gives 4 | 1 = 5. A modifier added here must also be added to kRelevantModifiers in
// GlobalShortcuts.cpp, or presses with it would never equal the binding.
quint16 GlobalShortcutsKeyMap::x11ModifiersForFlags(quint32 flags)
{
    quint16 mask = 0;
    if (flags & ShiftFlag)
        mask |= XCB_MOD_MASK_SHIFT;
    if (flags & ControlFlag)
        mask |= XCB_MOD_MASK_CONTROL;
    if (flags & OptionFlag)
        mask |= XCB_MOD_MASK_1;
    if (flags & CommandFlag)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

// Command maps to Meta and Control to Control, in step with the X11 masks above.
Qt::KeyboardModifiers GlobalShortcutsKeyMap::qtModifiersForFlags(quint32 flags)
{
    Qt::KeyboardModifiers modifiers;
    if (flags & ShiftFlag)
        modifiers |= Qt::ShiftModifier;
    if (flags & ControlFlag)
        modifiers |= Qt::ControlModifier;
    if (flags & OptionFlag)
        modifiers |= Qt::AltModifier;
    if (flags & CommandFlag)
        modifiers |= Qt::MetaModifier;
    return modifiers;
}

// The inverse of qtModifiersForFlags for the four flags. Other Qt modifiers, such as the keypad
// one, are dropped, so they do not survive a round trip.
quint32 GlobalShortcutsKeyMap::flagsForQtModifiers(Qt::KeyboardModifiers modifiers)
{
    quint32 flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= ShiftFlag;
    if (modifiers & Qt::ControlModifier)
        flags |= ControlFlag;
    if (modifiers & Qt::AltModifier)
        flags |= OptionFlag;
    if (modifiers & Qt::MetaModifier)
        flags |= CommandFlag;
    return flags;
}

// Each part ends in a plus sign so that a key name can follow directly: Command with Shift gives
// "Super+Shift+", and no flags give an empty string.
QString GlobalShortcutsKeyMap::modifierText(quint32 flags)
{
    // The order the shortcut fields show too: Super, Ctrl, Alt, Shift.
    QString text;
    if (flags & CommandFlag)
        text += QStringLiteral("Super+");
    if (flags & ControlFlag)
        text += QStringLiteral("Ctrl+");
    if (flags & OptionFlag)
        text += QStringLiteral("Alt+");
    if (flags & ShiftFlag)
        text += QStringLiteral("Shift+");
    return text;
}

QString GlobalShortcutsKeyMap::keyName(int keyCode)
{
    const KeyEntry* entry = entryForKeyCode(keyCode);
    if (!entry)
        return {};
    // Portable text is the same in every language, for example "Esc" for 0x35 and "PgUp" for 0x74.
    return QKeySequence(entry->qtKey).toString(QKeySequence::PortableText);
}
