#pragma once

#include <QImage>
#include <QString>

class QWidget;
class VSKSegmentedControl;

// What a segmented control is built from. The count, titles and tooltips are
// required; an image or a custom view is optional (the defaults give none).
// A segment's image carries its name as the image text key "name", which
// becomes the accessibility identifier of the segment's picture.
class VSKSegmentedControlDataSource
{
public:
    virtual ~VSKSegmentedControlDataSource() = default;

    virtual int numberOfSegmentsInSegmentedControl(VSKSegmentedControl* control) = 0;
    // A null string: no title.
    virtual QString titleForSegmentAtIndex(VSKSegmentedControl* control, int index) = 0;
    virtual QString tooltipForSegmentAtIndex(VSKSegmentedControl* control, int index) = 0;
    virtual QImage imageForSegmentAtIndex(VSKSegmentedControl* control, int index);
    // The control takes the view over (it becomes the segment's child).
    virtual QWidget* customViewForSegmentAtIndex(VSKSegmentedControl* control, int index);
};
