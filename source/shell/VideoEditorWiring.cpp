#include "shell/VideoEditorWiring.h"

#include "annotate/editor/VeskAnnotateManager.h"
#include "dropsui/list/VeskDropsController.h"

void VideoEditorWiring::install()
{
    // "Annotate", "Edit Video" and "Edit Audio" of the drops list: every drop
    // opens in its editor window, a movie or a sound on the trim editor.
    VeskDropsController::openAnnotate() = [](const VSKDropRef& drop, bool) {
        if (drop)
            VeskAnnotateManager::sharedManager().openAnnotate(drop, false);
    };
}
