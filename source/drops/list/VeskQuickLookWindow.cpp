/*
 * Remembers the list view and the drop given to a preview window.
 */
#include "VeskQuickLookWindow.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QMovie>

VeskQuickLookWindow::VeskQuickLookWindow(QWidget* parent) : QWidget(parent) {}
VeskQuickLookWindow::~VeskQuickLookWindow() = default;
void VeskQuickLookWindow::setListView(QAbstractItemView* view)
{
    m_listView = view;
}
void VeskQuickLookWindow::showSelectedDrop() {}
// Only the drop is stored; the window is neither shown nor raised here.
void VeskQuickLookWindow::showDrop(const VSKDropRef& drop)
{
    m_drop = drop;
}
QString VeskQuickLookWindow::title() const
{
    return QString();
}
void VeskQuickLookWindow::keyPressEvent(QKeyEvent* event)
{
    // QWidget ignores keys it has no use for, which lets them travel on to the parent widget.
    QWidget::keyPressEvent(event);
}
void VeskQuickLookWindow::clearContent() {}
void VeskQuickLookWindow::showImageFile(const QString&) {}
void VeskQuickLookWindow::showVideoFrame(const VSKDropRef&) {}
void VeskQuickLookWindow::showLink(const QUrl&) {}
