/*
 * Builds menu entries of the three kinds through one shared maker.
 */
#include "foundation/ui/controls/VSKMenuItem.h"

VSKMenuItemRef VSKMenuItem::make(unsigned type, const QString& title)
{
    auto item = std::make_shared<VSKMenuItem>();
    item->m_menuType = type;
    item->m_menuTitle = title;
    // Calling an empty std::function throws, so a new entry starts with an action that can be run.
    item->m_itemAction = [] {};
    return item;
}

VSKMenuItemRef VSKMenuItem::itemWithTitle(const QString& title)
{
    return make(VSKMenuItemTypeItem, title);
}

VSKMenuItemRef VSKMenuItem::titleItemWithTitle(const QString& title)
{
    return make(VSKMenuItemTypeTitle, title);
}

VSKMenuItemRef VSKMenuItem::separatorItem()
{
    return make(VSKMenuItemTypeSeparator, QString());
}
