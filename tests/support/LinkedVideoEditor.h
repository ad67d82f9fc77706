#pragma once

#include "mainwindow/ViewerContentViewController.h"
#include "video/ui/VeskVideoEditController.h"

// The suites that show movies in the drop viewer link the video editor
// (kivra_video_ui) and LinkedVideoEditor.cpp, which hands the loader a factory
// of it before the tests run: their viewers make editors without the module.

// The viewer's trim editor, or null.
inline VeskVideoEditController* videoEditControllerOf(const ViewerContentViewController* viewer)
{
    return viewer ? qobject_cast<VeskVideoEditController*>(viewer->videoEditorWidget()) : nullptr;
}
