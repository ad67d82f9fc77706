/*
 * Stores the current tool and announces each real change.
 */
#include "VSKAnnotationToolPicker.h"

#include "NotificationCenter.h"

VSKAnnotationToolPicker::VSKAnnotationToolPicker(QObject* parent) : QObject(parent) {}

void VSKAnnotationToolPicker::setCurrentTool(int tool)
{
    if (tool == m_currentTool)
        return;
    const int old = m_currentTool;
    // Stored before posting, so a receiver that asks currentTool() already gets the new tool.
    m_currentTool = tool;
    NotificationCenter::defaultCenter().post(CurrentToolChangedNotification,
                                             QVariant::fromValue(static_cast<QObject*>(this)),
                                             {{OldToolKey, old}, {NewToolKey, tool}});
}
