#pragma once

class VeskRecordingScreenWindowController;

// Gives the main window the panels it hosts: the recording setup with its
// floating recording controls, and the in-app notification list (whose bell
// and back arrow then open and close it in the main window). The actions
// list, the web panel and the request form have no factory yet. Installed
// once at launch.
class KivraMainWindowPanelsWiring
{
public:
    KivraMainWindowPanelsWiring() = delete;
    static void install();
    static void uninstall();
    // The recording controls' window controller the main window made, or null.
    static VeskRecordingScreenWindowController* recordingScreenWindowController();
};
