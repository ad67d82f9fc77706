/*
 * Adds the cell's notification to the recorder; recorded keys reach it too, because the base class
 * stores them through this virtual setter.
 */
#include "HelperShortcutView.h"

HelperShortcutView::HelperShortcutView(QWidget* parent) : ShortcutRecorderView(parent) {}

void HelperShortcutView::setShortcutValue(const std::optional<Shortcut>& value)
{
    ShortcutRecorderView::setShortcutValue(value);
    if (m_delegate)
        m_delegate->shortcutValueDidChange(this);
}
