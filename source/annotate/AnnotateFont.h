#pragma once

#include <QFont>

// Fonts of the editor's own menus.
class AnnotateFont
{
public:
    // The annotation font of the appearance table at 14 points (the resize menu).
    static QFont dft_menuFont();
};
