/*
 * Resets the rows when the pointer leaves the list, since cells post only on entry.
 */
#include "mainwindow/actions/ActionsView.h"

#include "mainwindow/actions/ActionsViewController.h"
#include "platform/NotificationCenter.h"

void ActionsView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    NotificationCenter::defaultCenter().post(ActionsViewController::ClearAllCellsNotification);
}
