#include "recordings/panels/KeyAppearancePanel.h"

#include "platform/desktop/CaptureExclusion.h"

KeyAppearancePanel::KeyAppearancePanel(QWidget* parent)
    : QWidget(parent,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("KeyAppearancePanel"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Never part of a screenshot or a recording of ours.
    CaptureExclusion::setExcluded(this);
}

bool KeyAppearancePanel::isKeyWindow() const
{
    return isVisible() || isActiveWindow();
}

bool KeyAppearancePanel::hasKeyAppearance() const
{
    return isVisible();
}

void KeyAppearancePanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The controls keep their active look although the window never takes
    // the focus.
    QPalette active = palette();
    for (int role = 0; role < QPalette::NColorRoles; ++role)
        active.setColor(QPalette::Inactive, QPalette::ColorRole(role),
                        active.color(QPalette::Active, QPalette::ColorRole(role)));
    setPalette(active);
}

void KeyAppearancePanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    update();
}
