#pragma once

// Connects the annotation editor's manager to the subsystems that open drops
// in it (captures, the post-capture panel, the upload pipeline) and to the
// recording state and the main window it asks about. Called once at launch.
class KivraAnnotateWiring
{
public:
    static void install();
    static void uninstall();
};
