#pragma once

#include "AnnotateWindowCore.h"

#include <QWidget>

// The controller of one annotation editor window: its toolbar, content, menus,
// saving and sharing, on top of what the canvas needs of it.
class AnnotateWindowController : public AnnotateWindowCore
{
    Q_OBJECT
public:
    explicit AnnotateWindowController(QWidget* window);
    ~AnnotateWindowController() override;
};
