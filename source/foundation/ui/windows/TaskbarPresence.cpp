#include "foundation/ui/windows/TaskbarPresence.h"

#include "foundation/VeskPreferences.h"
#include "foundation/ui/windows/FullScreenSpaceSupport.h"
#include "platform/desktop/TaskbarEntry.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

TaskbarPresence::TaskbarPresence(QObject* parent) : QObject(parent) {}

TaskbarPresence& TaskbarPresence::shared()
{
    // Lives as long as the application; a new one when a test makes a new application.
    static QPointer<TaskbarPresence> presence;
    if (!presence)
        presence = new TaskbarPresence(QCoreApplication::instance());
    return *presence;
}

void TaskbarPresence::setDockIconHidden(bool hidden)
{
    ProcessType type = ProcessType::UIElement;
    if (FullScreenSpaceSupport::shared().isSuppressingDockIcon())
        type = ProcessType::UIElement;
    else if (!hidden || VeskPreferences::shouldShowIconInDock())
        type = ProcessType::Foreground;
    setProcessType(type);
}

void TaskbarPresence::setProcessType(ProcessType type)
{
    m_type = type;
    // Windows shown from now on are marked as they come up; the filter stays
    // once installed and only looks at Show events of top-level widgets.
    if (type == ProcessType::UIElement && !m_filtering && qApp) {
        qApp->installEventFilter(this);
        m_filtering = true;
    }
    for (QWidget* window : QApplication::topLevelWidgets())
        apply(window);
}

bool TaskbarPresence::isOrdinaryWindow(const QWidget* widget)
{
    if (!widget || !widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

bool TaskbarPresence::eventFilter(QObject* watched, QEvent* event)
{
    if (m_type == ProcessType::UIElement && event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow())
            apply(widget);
    }
    return QObject::eventFilter(watched, event);
}

void TaskbarPresence::apply(QWidget* window) const
{
    if (isOrdinaryWindow(window) && window->testAttribute(Qt::WA_WState_Created))
        TaskbarEntry::setSkipTaskbar(window, m_type == ProcessType::UIElement);
}
