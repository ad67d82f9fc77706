/*
 * Holds the state of a cell's action button: image names, tooltip, size, an enabled flag and the
 * callback to run. The two short factories end in the long one, which fills a new view and returns
 * it. A click reaches the callback through buttonClicked, which first checks the flag that the
 * factory derived from readOnly.
 */
#include "VeskDropCellActionView.h"

#include "VeskHoverButton.h"

#include <QLabel>
#include <QVariantAnimation>

// The view is created without a parent, so the caller owns it until it is put into a widget or
// layout. readOnly is inverted into the enabled flag: true gives a view that keeps its callback
// but does not run it.
VeskDropCellActionView* VeskDropCellActionView::actionViewButtonImage(const QString& imageName,
                                                                      const QString& hoverImage,
                                                                      const QString& tooltip,
                                                                      const QString& title,
                                                                      ActionBlock action, bool readOnly)
{
    auto* view = new VeskDropCellActionView;
    view->setupImageButton(imageName, hoverImage);
    view->setupTooltip(tooltip);
    view->setupTitle(title);
    view->m_actionBlock = std::move(action);
    view->enableView(!readOnly);
    return view;
}
VeskDropCellActionView* VeskDropCellActionView::actionViewButtonImage(const QString& imageName,
                                                                      const QString& tooltip,
                                                                      ActionBlock action)
{
    // The empty strings are the hover image and the title; false leaves the action enabled.
    return actionViewButtonImage(imageName, QString(), tooltip, QString(), std::move(action), false);
}
VeskDropCellActionView* VeskDropCellActionView::actionViewButtonImage(const QString& imageName,
                                                                      const QString& tooltip,
                                                                      ActionBlock action, bool readOnly)
{
    return actionViewButtonImage(imageName, QString(), tooltip, QString(), std::move(action), readOnly);
}
VeskDropCellActionView::VeskDropCellActionView(QWidget* parent) : QWidget(parent) {}
VeskDropCellActionView::~VeskDropCellActionView() = default;
void VeskDropCellActionView::setupImageButton(const QString& imageName, const QString& hoverImage)
{
    m_imageName = imageName;
    m_hoverImage = hoverImage;
}
void VeskDropCellActionView::setDefaultButtonImage() {}
void VeskDropCellActionView::setupTooltip(const QString& tooltip)
{
    m_originalTooltip = tooltip;
}
void VeskDropCellActionView::setupTitle(const QString&) {}
// Sets the view's own flag and not the enabled state of QWidget, so the widget still receives
// events while its action is blocked.
void VeskDropCellActionView::enableView(bool enabled)
{
    m_enabled = enabled;
}
void VeskDropCellActionView::magnifyButtonSizeAnimated()
{
    // The size changes in one step, so buttonSize reports the full value as soon as this returns.
    setButtonSize(ButtonSize);
}
void VeskDropCellActionView::reduceButtonSize()
{
    setButtonSize(0);
}
int VeskDropCellActionView::buttonSize() const
{
    return m_buttonSize;
}
void VeskDropCellActionView::setLoadingIndicatorHidden(bool) {}
bool VeskDropCellActionView::isLoadingIndicatorShown() const
{
    return false;
}
void VeskDropCellActionView::buttonClicked(QObject* sender)
{
    // Calling an empty std::function throws, so a view built without an action has to be caught
    // here.
    if (m_actionBlock && m_enabled)
        m_actionBlock(sender);
}
void VeskDropCellActionView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
}
void VeskDropCellActionView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
}
void VeskDropCellActionView::setButtonSize(int size)
{
    m_buttonSize = size;
}
