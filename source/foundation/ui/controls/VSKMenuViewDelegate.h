#pragma once

#include "foundation/ui/controls/VSKMenuItem.h"

// Told by a VSKMenuView about a choice, its showing and its hiding.
class VSKMenuViewDelegate
{
public:
    virtual ~VSKMenuViewDelegate() = default;
    virtual void menuViewDidSelectItem(const VSKMenuItemRef& item) = 0;
    virtual void menuViewDidShow() {}
    virtual void menuViewDidHide() {}
};
