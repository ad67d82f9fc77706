/*
 * Separates alignment from size choices, since both count from 0; isText tells which size row an
 * index belongs to.
 */
#pragma once

class QFont;

// Receives the choices of the size popover.
class VeskGraphicSizeViewControllerDelegate
{
public:
    virtual ~VeskGraphicSizeViewControllerDelegate() = default;
    virtual void didSelectSegmentAtIndexWithIndex(int index, bool isText) = 0;
    virtual void didSelectAlignmentSegmentAtIndexWithIndex(int index) = 0;
    virtual void didSelectFontWithFont(const QFont& font) = 0;
};
