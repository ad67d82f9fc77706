/*
 * Sits between Qt's key events and a list controller. Key presses on a watched table go straight
 * to keyDown(), while those on the one tracked name field are first turned into command names; in
 * both cases the controller's answer decides whether the widget still gets the key. Tracking ends
 * when the field loses focus, so each new edit needs its own watchNameField() call.
 */
#include "dropsui/list/VeskDropsListEventFilter.h"

#include "dropsui/list/VeskDropsController.h"
#include "foundation/ui/controls/VeskTextField.h"

#include <QKeyEvent>

VeskDropsListEventFilter::VeskDropsListEventFilter(VeskDropsController* controller)
    : QObject(controller), m_controller(controller)
{
}

void VeskDropsListEventFilter::watchTable(QObject* table)
{
    if (table)
        table->installEventFilter(this);
}

void VeskDropsListEventFilter::watchNameField(VeskTextField* field)
{
    if (!field || field == m_field)
        return;
    // A replaced field no longer reports the end of its editing.
    if (m_field)
        m_field->removeEventFilter(this);
    m_field = field;
    field->installEventFilter(this);
}

QString VeskDropsListEventFilter::commandForKey(int key, Qt::KeyboardModifiers modifiers)
{
    switch (key) {
    case Qt::Key_Tab:
        return (modifiers & Qt::ShiftModifier) ? QStringLiteral("insertBacktab:")
                                               : QStringLiteral("insertTab:");
    case Qt::Key_Backtab:
        return QStringLiteral("insertBacktab:");
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QStringLiteral("insertNewline:");
    case Qt::Key_Escape:
        return QStringLiteral("cancelOperation:");
    default:
        return {};
    }
}

bool VeskDropsListEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (m_field && watched == m_field) {
        VeskTextField* field = m_field;
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            const QString command = commandForKey(key->key(), key->modifiers());
            if (command.isEmpty())
                return false;
            // Qt sends this event ahead of the key press, so the command runs once, on the
            // KeyPress that follows.
            if (event->type() == QEvent::ShortcutOverride) {
                // Keep these keys in the field rather than letting a shortcut take them.
                event->accept();
                return true;
            }
            return m_controller->controlTextViewDoCommandBySelector(field, command);
        }
        if (event->type() == QEvent::FocusOut) {
            // Tracking stops before the controller is told, so a further focus loss during that
            // call cannot end the editing twice.
            field->removeEventFilter(this);
            m_field.clear();
            m_controller->controlTextDidEndEditing(field);
        }
        return false;
    }
    if (event->type() == QEvent::KeyPress)
        return m_controller->keyDown(static_cast<QKeyEvent*>(event));
    return false;
}
