#pragma once

#include <memory>

class KivraNotesManager;

// What the shell needs of the recording panels: the notes window and the
// floating recording control panel. The defaults make the notes window
// and log the panel requests. Main thread only.
class RecordingPanels
{
public:
    virtual ~RecordingPanels() = default;

    virtual std::unique_ptr<KivraNotesManager> makeNotesManager();
    virtual void configureForFullScreenRecording();
    virtual void cancelAnnotationMode();

    static RecordingPanels& shared();
    // Installs the implementation; null puts the defaults back.
    static void install(std::shared_ptr<RecordingPanels> panels);
};
