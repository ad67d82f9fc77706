/*
 * Accepts enter and leave events itself instead of passing them to QWidget's handlers.
 */
#include "upload/FailedUploadsView.h"

#include <QEnterEvent>

FailedUploadsView::FailedUploadsView(QWidget* parent) : QWidget(parent) {}

void FailedUploadsView::enterEvent(QEnterEvent* event)
{
    event->accept();
}

void FailedUploadsView::leaveEvent(QEvent* event)
{
    event->accept();
}
