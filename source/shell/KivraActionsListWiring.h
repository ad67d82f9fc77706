#pragma once

// Gives the main window its actions list: a fresh list for each showing,
// which hides itself through the window's hideMoreActions.
class KivraActionsListWiring
{
public:
    KivraActionsListWiring() = delete;
    static void install();
};
