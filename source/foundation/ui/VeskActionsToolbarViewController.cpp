/*
 * Fixes the toolbar's size and keeps two flags for callers to read, one cleared after a delay and
 * the other set at once.
 */
#include "VeskActionsToolbarViewController.h"

#include <QTimer>

VeskActionsToolbarViewController::VeskActionsToolbarViewController(QWidget* parent)
    : VeskViewController(parent)
{
    setFixedSize(ToolbarWidth, ToolbarHeight);
}

void VeskActionsToolbarViewController::hideUpdatePanel()
{
    // With this as context, the pending call is dropped if the controller is destroyed first.
    QTimer::singleShot(HideUpdatePanelDelayMs, this, [this] { m_updatePanelVisible = false; });
}

void VeskActionsToolbarViewController::showPanelButtons()
{
    m_panelButtonsVisible = true;
}
