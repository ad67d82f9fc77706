#pragma once

class QColorDialog;
class QFontDialog;

// The application's shared colour and font panels: one non-modal colour
// dialog and one non-modal font dialog for the whole process, made on first
// use and kept (owned here, deleted at exit). The IfExists forms answer null
// before the first use.
class SharedPanels
{
public:
    static QColorDialog* colorPanel();
    static QColorDialog* colorPanelIfExists();
    static QFontDialog* fontPanel();
    static QFontDialog* fontPanelIfExists();
    // Closes both panels when they exist.
    static void closePanels();
};
