#pragma once

// Gives the main window its request-content form and the form the
// application's side: a fresh form for "Create another", and the web app when
// a page address cannot be formed. Installed once at launch.
class KivraRequestFormWiring
{
public:
    KivraRequestFormWiring() = delete;
    static void install();
};
