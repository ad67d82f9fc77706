/*
 * Sets up the panel's window flags and focus, and turns a plain Escape press into a notification.
 */
#include "foundation/ui/windows/VeskModalWindow.h"

#include "platform/NotificationCenter.h"

#include <QKeyEvent>

VeskModalWindow::VeskModalWindow(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    // A plain QWidget refuses focus by default; this accepts it by Tab and by click.
    setFocusPolicy(Qt::StrongFocus);
}

void VeskModalWindow::setHasBorder(bool hasBorder)
{
    (void)hasBorder;
}

void VeskModalWindow::keyPressEvent(QKeyEvent* event)
{
    // Shift+Escape, for one, fails the modifier test and goes to QWidget.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        NotificationCenter::defaultCenter().post(EscapePressedNotification);
        return;
    }
    QWidget::keyPressEvent(event);
}
