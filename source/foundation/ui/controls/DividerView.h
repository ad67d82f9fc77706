#pragma once

#include <QWidget>

// A separator filled with the "dividerColor" asset colour of the appearance at
// the time it is drawn.
class DividerView : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};
