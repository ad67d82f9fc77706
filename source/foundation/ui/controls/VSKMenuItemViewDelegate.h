#pragma once

#include "foundation/ui/controls/VSKMenuItem.h"

// Told by a menu row that its entry was chosen (the menu view owning the row).
class VSKMenuItemViewDelegate
{
public:
    virtual ~VSKMenuItemViewDelegate() = default;
    virtual void menuViewDidSelectItem(const VSKMenuItemRef& item) = 0;
};
