/*
 * Gives the shell its default recording panels: a notes manager is really made, while requests to
 * the control panel end in a log line. shared() hands out the installed object, or the defaults
 * while none is installed.
 */
#include "shell/RecordingPanels.h"

#include "platform/Log.h"
#include "recordings/panels/KivraNotesManager.h"

namespace {
std::shared_ptr<RecordingPanels>& installed()
{
    static std::shared_ptr<RecordingPanels> panels;
    return panels;
}
} // namespace

std::unique_ptr<KivraNotesManager> RecordingPanels::makeNotesManager()
{
    // Each call makes a new manager, which the caller owns.
    return std::make_unique<KivraNotesManager>();
}

void RecordingPanels::configureForFullScreenRecording()
{
    Log::info(QStringLiteral("[recording panel] full-screen recording: no control panel in this build"));
}

void RecordingPanels::cancelAnnotationMode()
{
    Log::info(QStringLiteral("[recording panel] annotation mode: no control panel in this build"));
}

RecordingPanels& RecordingPanels::shared()
{
    static RecordingPanels defaults;
    return installed() ? *installed() : defaults;
}

void RecordingPanels::install(std::shared_ptr<RecordingPanels> panels)
{
    installed() = std::move(panels);
}
