#pragma once

class VeskDropCellView;

// Told when the pointer enters a drop row (the collection rows of the main
// window select their row then).
class VeskDropCellViewSelectionDelegate
{
public:
    virtual ~VeskDropCellViewSelectionDelegate() = default;
    virtual void didSelected(VeskDropCellView* cell) = 0;
};
