#pragma once

class KivraDelegate;

// Connects the screen recorder to the rest of the application at launch: the
// shell's RecordingControl, the status item's timer, indicator and processing
// state, the screenshot controller's and the drops lists' recording questions,
// the notes window and the recording panels' default delegate.
class KivraRecordingWiring
{
public:
    static void install(KivraDelegate* delegate);
    // At termination: the hooks let go of the delegate.
    static void uninstall();
};
