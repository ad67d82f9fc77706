#pragma once

// Connects the screenshot commands to the shortcuts, the screenshot tool's exit
// to the controller, and the post-capture panel to the upload controller.
// Called once when the application's services are made.
class KivraScreenshotWiring
{
public:
    static void install();
};
