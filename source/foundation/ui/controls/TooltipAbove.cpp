/*
 * Shows a widget's tooltip in a label above the widget instead of under the pointer. A handler,
 * installed as a child of the widget, filters its events: a tooltip request shows the label, a
 * changed text updates it, and leaving, hiding, clicking, scrolling or a timeout hides it. One
 * label serves all requests.
 */
#include "foundation/ui/controls/TooltipAbove.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QToolTip>
#include <QWidget>

#include <algorithm>

void TooltipAbove::install(QWidget* widget)
{
    // One handler per widget: a second install does nothing. Only direct children are searched, so
    // a handler on a nested widget does not count.
    if (!widget || widget->findChild<TooltipAbove*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    // The widget owns the handler through QObject parenthood, so nothing has to delete it here.
    new TooltipAbove(widget);
}

QLabel* TooltipAbove::shownTip(const QWidget* widget)
{
    const auto* handler =
        widget ? widget->findChild<TooltipAbove*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    return handler && handler->m_tip && handler->m_tip->isVisible() ? handler->m_tip.data() : nullptr;
}

TooltipAbove::TooltipAbove(QWidget* widget) : QObject(widget), m_widget(widget)
{
    m_expiry.setSingleShot(true);
    m_expiry.setInterval(ShownMs);
    connect(&m_expiry, &QTimer::timeout, this, &TooltipAbove::hideTip);
    widget->installEventFilter(this);
}

bool TooltipAbove::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_widget)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ToolTip:
        // Without a text the event is left to the widget, and a label still on show is hidden.
        if (m_widget->toolTip().isEmpty()) {
            hideTip();
            return false;
        }
        // In place of Qt's own tooltip, which would show under the pointer.
        QToolTip::hideText();
        showTip(static_cast<QHelpEvent*>(event)->globalPos());
        // Stops the event here, so that the widget does not open the standard tooltip as well.
        return true;
    case QEvent::ToolTipChange:
        if (m_tip && m_tip->isVisible()) {
            if (m_widget->toolTip().isEmpty())
                hideTip();
            else
                m_tip->setText(m_widget->toolTip());
        }
        break;
    case QEvent::Leave:
    case QEvent::Hide:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::WindowDeactivate:
        // Only hides the label; the event itself still goes on to the widget.
        hideTip();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void TooltipAbove::showTip(const QPoint& pointer)
{
    if (!m_tip) {
        // The window flag makes the label a window of its own, not clipped to the widget, while
        // the widget still owns it.
        m_tip = new QLabel(m_widget, Qt::ToolTip | Qt::BypassGraphicsProxyWidget);
        m_tip->setObjectName(QStringLiteral("tooltipAbove"));
        m_tip->setTextFormat(Qt::PlainText);
        m_tip->setForegroundRole(QPalette::ToolTipText);
        m_tip->setBackgroundRole(QPalette::ToolTipBase);
        m_tip->setPalette(QToolTip::palette());
        m_tip->setFont(QToolTip::font());
        m_tip->setAutoFillBackground(true);
        m_tip->setFrameStyle(QFrame::Box | QFrame::Plain);
        m_tip->setMargin(1 + m_tip->style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth, nullptr, m_tip));
        m_tip->setAttribute(Qt::WA_ShowWithoutActivating);
    }
    m_tip->setText(m_widget->toolTip());
    // Has to come before the placement, which uses the label's width and height.
    m_tip->adjustSize();
    const QRect area = m_widget->screen() ? m_widget->screen()->geometry() : QRect();
    // Across, the label follows the pointer; its height comes from the widget's top edge. With
    // that edge at 500 and a label 20 high, y is 480 less Gap.
    QPoint at(pointer.x() + 2, m_widget->mapToGlobal(QPoint(0, 0)).y() - m_tip->height() - Gap);
    if (area.isValid()) {
        // QRect::right() is left + width - 1, hence the + 1: on a screen from 0 to 1919, a label
        // 200 wide starts at 1720 at most. The inner max keeps the upper bound from falling below
        // the lower one, which std::clamp does not allow, when the label is wider than the screen.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - m_tip->width())));
        // Near the top of the screen the label is moved down to stay visible and may then cover
        // the widget.
        at.setY(std::max(at.y(), area.top()));
    }
    m_tip->move(at);
    m_tip->show();
    m_tip->raise();
    // Restarts the countdown, so each request gives the label its full time.
    m_expiry.start();
}

void TooltipAbove::hideTip()
{
    // Stopped here too, so that an old timeout cannot hide a label shown later.
    m_expiry.stop();
    if (m_tip)
        m_tip->hide();
}
