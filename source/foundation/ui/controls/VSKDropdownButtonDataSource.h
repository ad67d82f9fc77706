#pragma once

class QMenu;
class VSKDropdownButton;

// Answers the menu a drop-down button shows from its arrow part. The caller
// owns the menu it gets.
class VSKDropdownButtonDataSource
{
public:
    virtual ~VSKDropdownButtonDataSource() = default;
    virtual QMenu* menuForDropdownButton(VSKDropdownButton* button) = 0;
};
