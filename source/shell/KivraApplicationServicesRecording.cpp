// KivraApplicationServices: the recording commands of the "orvane" addresses.

#include "shell/KivraApplicationServices.h"

#include "shell/KivraRecordingCommands.h"

void KivraApplicationServices::recordScreen(bool inHD)
{
    KivraRecordingCommands::shared().recordScreen(QString(), inHD);
}

void KivraApplicationServices::recordWebcam()
{
    KivraRecordingCommands::shared().recordFromCamera(QString());
}
