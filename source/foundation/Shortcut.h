#pragma once

#include <QByteArray>

#include <optional>

// A global shortcut as the settings keep it: a virtual key code and a mask of
// modifier flags. The numbers are stored data and keep their historic values;
// GlobalShortcuts maps them to X11 key symbols when it grabs the key. Stored as
// the UTF-8 bytes of a small JSON object {"keyCode": n, "modifierFlags": n}.
class Shortcut
{
public:
    static constexpr quint32 Shift = 0x20000;
    static constexpr quint32 Control = 0x40000;
    static constexpr quint32 Option = 0x80000;
    static constexpr quint32 Command = 0x100000;

    Shortcut() = default;
    Shortcut(int keyCode, quint32 modifierFlags) : m_keyCode(keyCode), m_modifierFlags(modifierFlags) {}

    int keyCode() const { return m_keyCode; }
    quint32 modifierFlags() const { return m_modifierFlags; }

    QByteArray toData() const;
    // Nothing when the data is empty, not such an object, or holds numbers out of
    // range (a negative key code, flags beyond 32 bits, fractions).
    static std::optional<Shortcut> fromData(const QByteArray& data);

    bool operator==(const Shortcut&) const = default;

private:
    int m_keyCode = 0;
    quint32 m_modifierFlags = 0;
};
