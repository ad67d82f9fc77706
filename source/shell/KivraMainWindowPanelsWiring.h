#pragma once

class VeskRecordingScreenWindowController;

// Gives the main window the panels it hosts: the recording setup with its
// floating recording controls, the in-app notification list (whose bell and
// back arrow then open and close it in the main window), the actions toolbar's
// commands, the actions list, the collections tab, the request form and the
// web panel. Installed once at launch.
class KivraMainWindowPanelsWiring
{
public:
    KivraMainWindowPanelsWiring() = delete;
    static void install();
    static void uninstall();
    // The recording controls' window controller the main window made, or null.
    static VeskRecordingScreenWindowController* recordingScreenWindowController();
};
