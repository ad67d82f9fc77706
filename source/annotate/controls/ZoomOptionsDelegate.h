#pragma once

// Receives the magnification chosen in the zoom popover; 0 asks to fit the
// picture to the window.
class ZoomOptionsDelegate
{
public:
    virtual ~ZoomOptionsDelegate() = default;
    virtual void didSelectPercentageWithMagnification(double magnification) = 0;
};
