#pragma once

// A layer description that never masks to its bounds: asking it to is ignored.
class NonClippingCALayer
{
public:
    bool masksToBounds() const { return false; }
    void setMasksToBounds(bool) {}
};
