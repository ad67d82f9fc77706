/*
 * Keeps a shown shortcut and its stored setting in step: a new value goes to the base view, then
 * to the defaults and the hotkey registration, and last to the cell.
 */
#include "foundation/ui/controls/HelperShortcutView.h"

#include "foundation/CommandServices.h"
#include "foundation/VeskPreferences.h"
#include "platform/UserDefaults.h"

HelperShortcutView::HelperShortcutView(QWidget* parent) : ShortcutRecorderView(parent) {}

void HelperShortcutView::bindToDefaultsKey(const QString& key)
{
    m_defaultsKey = key;
    // Uses the base setter, since the override would store the value just read and tell the cell.
    if (!key.isEmpty())
        ShortcutRecorderView::setShortcutValue(VeskPreferences::shortcutForKey(key));
}

void HelperShortcutView::setShortcutValue(const std::optional<Shortcut>& value)
{
    ShortcutRecorderView::setShortcutValue(value);
    if (!m_defaultsKey.isEmpty()) {
        // An empty value, not a removal: a removed key would read its
        // registered default again.
        UserDefaults::standard().setData(m_defaultsKey, value ? value->toData() : QByteArray());
        CommandServices::shared().registerHotkeys();
    }
    if (m_delegate)
        m_delegate->shortcutValueDidChange(this);
}
