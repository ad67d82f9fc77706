#pragma once

#include "annotate/graphics/Text.h"
#include "annotate/graphics/VeskImage.h"

// The graphic classes that register themselves when the editor opens a
// document; the graphics targets decode them too.
inline void registerGraphicClasses()
{
    static const bool registered = [] {
        Text::registerArchiveClass();
        VeskImage::registerArchiveClass();
        return true;
    }();
    Q_UNUSED(registered);
}
