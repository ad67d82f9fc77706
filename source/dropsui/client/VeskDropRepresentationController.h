#pragma once

#include "drops/VSKDrop.h"
#include "platform/desktop/PasteboardItem.h"

// Decides what goes on the clipboard after a drop's upload (by the user's
// copy-content setting) and whether the link notice follows.
class VeskDropRepresentationController
{
public:
    static VeskDropRepresentationController& sharedController();

    // The share, direct or download link as text (percent escapes removed), the
    // cached file, or nothing (an empty item) for the embed code and when the
    // link or file is missing. Points the drop's originalFileURL at its cache
    // file.
    PasteboardItem defaultRepresentationForDrop(const VSKDropRef& drop) const;
    // Copies that, then shows the link notice unless the drop is an image and
    // captures show the floating thumbnail. Answers whether anything was copied.
    bool processRepresentationForDrop(const VSKDropRef& drop) const;

private:
    VeskDropRepresentationController() = default;
};
