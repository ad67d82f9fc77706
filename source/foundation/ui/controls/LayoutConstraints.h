#pragma once

class QWidget;

// Fixed sizes and filling, for views placed by code.
class LayoutConstraints
{
public:
    // Makes the view fill the superview, its top edge offset down by topOffset:
    // the superview gets a layout of its own for it (margins 0 but the top),
    // or, when it already has one, the view joins that layout.
    static void setFilledConstraintForSuperview(QWidget* view, QWidget* superview, int topOffset = 0);
    // Fixes the view's height; answers the height it holds.
    static int setHeightConstraint(QWidget* view, int height);
    static void setWidthConstraint(QWidget* view, int width);
};
