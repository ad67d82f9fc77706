#pragma once

#include <QWidget>

// The root view of the main window's web panel: a plain view that draws as
// its base class does. It carries no meta-object of its own, so the module
// that builds the panel needs nothing of it from the executable.
class FullPanelWebView : public QWidget
{
public:
    using QWidget::QWidget;
};
