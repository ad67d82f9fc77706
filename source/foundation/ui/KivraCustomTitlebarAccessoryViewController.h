#pragma once

#include <QWidget>

// A view shown beside a window's title; nothing beyond a plain view.
class KivraCustomTitlebarAccessoryViewController : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
};
