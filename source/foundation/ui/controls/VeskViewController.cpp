/*
 * Swaps error banners in and out of the window, tracking the current one through a weak pointer
 * that both display and dismissal go through.
 */
#include "foundation/ui/controls/VeskViewController.h"

#include "foundation/ui/controls/VeskErrorView.h"

VeskViewController::VeskViewController(QWidget* parent) : QWidget(parent) {}

VeskViewController::~VeskViewController() = default;

void VeskViewController::displayError(const QString& message)
{
    displayErrorView(VeskErrorView::errorViewWithError(message));
}

void VeskViewController::displayErrorView(VeskErrorView* errorView)
{
    if (m_errorView)
        dismissError();
    // Null is allowed: the old banner leaves and none follows.
    m_errorView = errorView;
    if (!errorView)
        return;
    if (QWidget* host = bannerHost()) {
        errorView->presentInView(host);
    } else {
        // Kept (hidden) until dismissed or replaced.
        errorView->hide();
        // As a child, the waiting banner is destroyed with this controller.
        errorView->setParent(this);
    }
}

void VeskViewController::dismissError()
{
    if (!m_errorView)
        return;
    m_errorView->dismiss();
    // Cleared at once, so errorView() answers null whatever becomes of the dismissed banner.
    m_errorView.clear();
}

QWidget* VeskViewController::bannerHost() const
{
    QWidget* host = window();
    return host && host->isVisible() ? host : nullptr;
}
