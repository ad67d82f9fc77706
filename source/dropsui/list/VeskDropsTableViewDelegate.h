#pragma once

// Decides whether a row of a drops table shows the context menu.
class VeskDropsTableViewDelegate
{
public:
    virtual ~VeskDropsTableViewDelegate() = default;
    virtual bool veskDropsTableViewShouldShowMenuForRow(int row) = 0;
};
