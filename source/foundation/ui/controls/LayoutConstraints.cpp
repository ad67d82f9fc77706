/*
 * Places a widget inside another through a layout, or fixes one of its dimensions; null widgets
 * are skipped.
 */
#include "foundation/ui/controls/LayoutConstraints.h"

#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

void LayoutConstraints::setFilledConstraintForSuperview(QWidget* view, QWidget* superview, int topOffset)
{
    if (!view || !superview)
        return;
    if (view->parentWidget() != superview)
        view->setParent(superview);
    QLayout* layout = superview->layout();
    // topOffset takes effect only in a layout made here; one already present keeps its own
    // margins.
    if (!layout) {
        layout = new QVBoxLayout(superview);
        layout->setContentsMargins(0, topOffset, 0, 0);
        layout->setSpacing(0);
    }
    layout->addWidget(view);
    // setParent hides a widget, so it has to be shown again.
    view->show();
}

int LayoutConstraints::setHeightConstraint(QWidget* view, int height)
{
    if (view)
        view->setFixedHeight(height);
    return height;
}

void LayoutConstraints::setWidthConstraint(QWidget* view, int width)
{
    if (view)
        view->setFixedWidth(width);
}
