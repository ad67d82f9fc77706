#pragma once

#include <QWidget>

// The container of the main window's web panel.
class FullPanelWebView : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
};
