/*
 * Makes the drops window's controller on the first call and returns that same one afterwards.
 * Before making it, the code installs the three recording-state questions; after making it, it
 * publishes the controller through MainWindowAccess.
 */
#include "KivraApplicationServices.h"

#include "KivraDropsWindowController.h"
#include "RecordingControl.h"
#include "VeskDropsRecordingState.h"
#include "VeskPreferences.h"
#include <QCoreApplication>

KivraDropsWindowController* KivraApplicationServices::createDropsWindow()
{
    if (m_dropsWindow)
        return m_dropsWindow;
    VeskDropsRecordingState::install(
        [] { return RecordingControl::shared().isRecording(); },
        [] { return RecordingControl::shared().isProcessing(); },
        [] { return RecordingControl::shared().isRecording() && !VeskPreferences::shouldUploadWithHLS(); });
    m_dropsWindow = new KivraDropsWindowController(QCoreApplication::instance());
    MainWindowAccess::setApplicationWindowController(m_dropsWindow);
    return m_dropsWindow;
}
