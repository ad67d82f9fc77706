#pragma once

#include <QWidget>

// The white rounded box drawn behind text fields, with a thin blue border.
class VeskTextFieldBackgroundView : public QWidget
{
    Q_OBJECT

public:
    explicit VeskTextFieldBackgroundView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
