#include "AnnotateWindowController.h"

AnnotateWindowController::AnnotateWindowController(QWidget* window) : AnnotateWindowCore(window)
{
}

AnnotateWindowController::~AnnotateWindowController() = default;
