#pragma once

// Loads the pointer shapes the main window shows (the arrow, the pointing
// hand of its buttons, the text beam of its fields) from the cursor theme
// ahead of the window's first show. The platform keeps each shape once
// loaded, and the first load of the theme (its library, settings and files)
// would otherwise fall on that show. Only under X11, where the shapes are
// kept per screen; elsewhere it does nothing.
class CursorThemeWarmup
{
public:
    // Runs once, at the next turn of the event loop.
    static void scheduleAtIdle();
    static void run();
};
