/*
 * Builds an entry's display strings from its fields, reading the stored shortcut anew at each
 * call, so a changed shortcut appears the next time the text is asked for.
 */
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
    // One call fills both places, so a percent sign in the modifiers is not taken for a
    // placeholder.
    return QStringLiteral("%1%2").arg(modifiers, key);
}

QString Action::tooltipText() const
{
    const QString shortcut = shortcutDisplayText();
    return shortcut.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, shortcut);
}

QString Action::accessibilityIdentifier() const
{
    // Id 7 with the name "Record" gives "Action7Record".
    return QStringLiteral("Action%1%2").arg(id).arg(name);
}
