#pragma once

#include <QWidget>

// A plain view for layouts that want a cell of their own type; no behaviour.
class VeskActionCell : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
};
