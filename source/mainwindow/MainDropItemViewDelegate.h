#pragma once

// The owner of a drop header (the drop viewer) hears of its renames here.
class MainDropItemViewDelegate
{
public:
    virtual ~MainDropItemViewDelegate() = default;

    // The user confirmed a rename for the first time in a header whose drop
    // comes from the annotation editor (at most once per header).
    virtual void didTapEnterKey() = 0;
    // A rename was applied.
    virtual void didTitleChange() = 0;
};
