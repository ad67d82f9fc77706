#pragma once

class VSKSegmentedControl;

// Told of each selection, by a click or by code.
class VSKSegmentedControlDelegate
{
public:
    virtual ~VSKSegmentedControlDelegate() = default;
    virtual void segmentedControlDidSelectSegmentatIndex(VSKSegmentedControl* control, int index) = 0;
};
