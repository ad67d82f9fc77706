#pragma once

#include <QPushButton>

// A push button that sends its action (clicked) when the mouse goes down, not
// when it comes up; the release only ends the pressed look.
class MouseDownButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
