#include "VideoEditorWiring.h"

#include "ApplicationServices.h"
#include "Log.h"
#include "VeskDropsController.h"
#include "VeskVideoEditWindow.h"

void VideoEditorWiring::install()
{
    VeskDropsController::openAnnotate() = [](const VSKDropRef& drop, bool) {
        if (!drop)
            return;
        if (drop->isVideo() || drop->isAudio()) {
            VeskVideoEditWindow::openDrop(drop);
            return;
        }
        if (drop->slug().isEmpty()) {
            Log::info(QStringLiteral("[drop management] no drop to open in the editor"));
            return;
        }
        ApplicationServices::shared().annotate(drop->slug());
    };
}
