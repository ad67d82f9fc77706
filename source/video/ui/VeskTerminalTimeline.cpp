#include "VeskTerminalTimeline.h"

#include <QMouseEvent>
#include <QPainter>

VeskTerminalTimeline::VeskTerminalTimeline(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("timeline"));
}

void VeskTerminalTimeline::report(QMouseEvent* event)
{
    if (!parentWidget() || !m_delegate)
        return;
    m_delegate->timelineClickedOrDraggedAtMousePoint(parentWidget()->mapFromGlobal(event->globalPosition()));
}

void VeskTerminalTimeline::mousePressEvent(QMouseEvent* event)
{
    report(event);
}

void VeskTerminalTimeline::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        report(event);
}

void VeskTerminalTimeline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(70, 70, 70));
}
