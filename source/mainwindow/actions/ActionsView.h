#pragma once

#include <QWidget>

// The root view of the actions list: when the pointer leaves it, every row
// goes back to its resting look ("ClearAllCells").
class ActionsView : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

protected:
    void leaveEvent(QEvent* event) override;
};
