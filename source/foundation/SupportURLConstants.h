#pragma once

#include <QString>

// Addresses of the support-site articles that alerts and settings panes open in
// the browser. Callers turn the texts into URLs.
class SupportURLConstants
{
public:
    // The support site; every article address starts with it.
    static QString supportSiteHost();

    // How to add music or audio clips to a recording (video settings).
    static QString SystemAudioHelpLink();
    // What to do when a recording fails (recording-error alert).
    static QString RecordingErrorHelpLink();
};
