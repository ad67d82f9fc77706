#pragma once

// Told by the collection editor when it closes its popover and when the
// pointer enters it.
class VeskCollectionEditorDelegate
{
public:
    virtual ~VeskCollectionEditorDelegate() = default;
    virtual void popoverClosed() = 0;
    virtual void mouseEnteredPopover() = 0;
};
