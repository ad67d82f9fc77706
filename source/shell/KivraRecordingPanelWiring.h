#pragma once

// Connects the recording control panel to the application: what the panel
// asks of the application delegate and the main window, the panel requests
// of the menus (full-screen placement, leaving drawing mode) and the windows
// of the recording controls. Once at launch.
class KivraRecordingPanelWiring
{
public:
    static void install();
    static void uninstall();
};
