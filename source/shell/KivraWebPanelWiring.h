#pragma once

// Gives the main window its web panel (the onboarding progress): the panel is
// made by the sign-in module, which brings the web engine in only when the
// panel first opens; its back arrow and flyout links toggle it through the
// main window, and an ordinary link hides the window. Installed once at launch.
class KivraWebPanelWiring
{
public:
    KivraWebPanelWiring() = delete;
    static void install();
};
