/*
 * Fades a control as the pointer enters and leaves, through an event filter that is a child of
 * that control. setHover creates the filter once; Enter and Leave events then go to mouseEntered
 * and mouseExited, which change the alpha only while the control is enabled. setSegmentEnabled
 * sets the alpha for both states itself.
 */
#include "foundation/ui/style/SegmentedControlStyle.h"

#include "foundation/ui/style/WidgetAlpha.h"
#include "foundation/ui/style/Zovodazarize.h"

#include <QEvent>
#include <QWidget>

namespace {

constexpr const char* kHoverObjectName = "kivra.segmentedHover";

} // namespace

// The control must not be null; setHover checks that before constructing.
SegmentedControlStyle::SegmentedControlStyle(QWidget* control) : QObject(control)
{
    setObjectName(QLatin1String(kHoverObjectName));
    control->setAttribute(Qt::WA_Hover);
    control->installEventFilter(this);
}

void SegmentedControlStyle::setHover(QWidget* control)
{
    if (!control)
        return;
    if (!hasHover(control))
        new SegmentedControlStyle(control); // owned by the control
    WidgetAlpha::setAlpha(control, RestingAlpha);
}

bool SegmentedControlStyle::hasHover(const QWidget* control)
{
    // The object name marks the filter. Only direct children are searched, so a filter belonging
    // to a nested control is not taken for this one's.
    return control && control->findChild<SegmentedControlStyle*>(QLatin1String(kHoverObjectName),
                                                                 Qt::FindDirectChildrenOnly);
}

void SegmentedControlStyle::mouseEntered(QWidget* control)
{
    if (control && control->isEnabled())
        WidgetAlpha::setAlpha(control, HoverAlpha);
}

void SegmentedControlStyle::mouseExited(QWidget* control)
{
    if (control && control->isEnabled())
        WidgetAlpha::setAlpha(control, RestingAlpha);
}

void SegmentedControlStyle::setSegmentEnabled(QWidget* control, bool enabled)
{
    if (!control)
        return;
    control->setEnabled(enabled);
    // The disabled alpha lasts while the pointer moves in and out, because the pointer handlers
    // skip a disabled control.
    WidgetAlpha::setAlpha(control, enabled ? RestingAlpha : Zovodazarize::disabledButtonAlpha());
}

bool SegmentedControlStyle::eventFilter(QObject* watched, QEvent* event)
{
    auto* control = qobject_cast<QWidget*>(watched);
    if (control && event->type() == QEvent::Enter)
        mouseEntered(control);
    else if (control && event->type() == QEvent::Leave)
        mouseExited(control);
    return false;
}
