/*
 * Gives each caller a new controller for the drop, under the given parent.
 */
#include "video/ui/VideoEditorPlugin.h"

#include "video/ui/VeskVideoEditController.h"

VideoEditor* VideoEditorPlugin::createVideoEditor(const VSKDropRef& drop, QWidget* parent)
{
    return new VeskVideoEditController(drop, parent);
}
