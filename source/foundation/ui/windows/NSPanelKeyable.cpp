/*
 * Makes a tool window that asks for activation whenever it is shown, after the base class's own
 * handling.
 */
#include "foundation/ui/windows/NSPanelKeyable.h"

NSPanelKeyable::NSPanelKeyable(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    setFocusPolicy(Qt::StrongFocus);
}

void NSPanelKeyable::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    activateWindow();
}
