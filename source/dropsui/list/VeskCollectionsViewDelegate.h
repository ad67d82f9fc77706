#pragma once

// Told when the remove button of a row of a drop's collections is clicked.
class VeskCollectionsViewDelegate
{
public:
    virtual ~VeskCollectionsViewDelegate() = default;
    virtual void didClickOnRemoveFromCollectionButtonWithIndex(int index) = 0;
};
