/*
 * Fires a push button's click on the left press; the matching release only ends the pressed look.
 */
#include "annotate/controls/MouseDownButton.h"

#include <QMouseEvent>

void MouseDownButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        QPushButton::mousePressEvent(event);
        return;
    }
    setDown(true);
    event->accept();
    emit pressed();
    emit clicked(isChecked());
}

void MouseDownButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QPushButton::mouseReleaseEvent(event);
        return;
    }
    // The base handler is skipped because, with the button still down, it would emit clicked a
    // second time.
    setDown(false);
    event->accept();
    emit released();
}
