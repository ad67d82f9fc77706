/*
 * Default answers for a segment: a null image and no custom view.
 */
#include "foundation/ui/controls/VSKSegmentedControlDataSource.h"

QImage VSKSegmentedControlDataSource::imageForSegmentAtIndex(VSKSegmentedControl*, int)
{
    return {};
}

QWidget* VSKSegmentedControlDataSource::customViewForSegmentAtIndex(VSKSegmentedControl*, int)
{
    return nullptr;
}
