#include "Action.h"

#include "GlobalShortcutsKeyMap.h"
#include "VeskPreferences.h"

QString Action::shortcutDisplayText() const
{
    if (!shortcutKey)
        return {};
    const std::optional<Shortcut> shortcut = VeskPreferences::shortcutForKey(*shortcutKey);
    if (!shortcut)
        return {};
    const QString modifiers = GlobalShortcutsKeyMap::modifierText(shortcut->modifierFlags());
    const QString key = GlobalShortcutsKeyMap::keyName(shortcut->keyCode());
    if (key.isEmpty())
        return {};
    return QStringLiteral("%1%2").arg(modifiers, key);
}
