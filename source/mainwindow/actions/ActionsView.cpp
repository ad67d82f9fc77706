#include "ActionsView.h"

#include "ActionsViewController.h"
#include "NotificationCenter.h"

void ActionsView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    NotificationCenter::defaultCenter().post(ActionsViewController::ClearAllCellsNotification);
}
