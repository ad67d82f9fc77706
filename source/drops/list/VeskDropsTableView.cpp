/*
 * A QListView that also stores the delegates, the configurator and the menu pointer for its cells.
 * The model, mouse, scroll, row and drag overrides hand their calls to QListView, which does the
 * work. The lookups between rows, cells and drops give fixed empty results, whatever row or cell
 * is passed.
 */
#include "VeskDropsTableView.h"

#include "VeskDropCellView.h"

#include <QMenu>

VeskDropsTableView::VeskDropsTableView(QWidget* parent) : QListView(parent) {}
VeskDropsTableView::~VeskDropsTableView() = default;
QMenu* VeskDropsTableView::menuForPoint(const QPoint&)
{
    // The point is not used, so rows and empty space get the same menu.
    return m_menu;
}
void VeskDropsTableView::setCellDelegate(VeskDropCellViewDelegate* delegate)
{
    m_cellDelegate = delegate;
}
void VeskDropsTableView::setCellSelectionDelegate(VeskDropCellViewSelectionDelegate* delegate)
{
    m_cellSelectionDelegate = delegate;
}
void VeskDropsTableView::setCellConfigurator(std::function<void(VeskDropCellView*, int)> configurator)
{
    // The configurator is stored without being run, so setting it does not touch a cell.
    m_cellConfigurator = std::move(configurator);
}
VSKDropRef VeskDropsTableView::dropAtRow(int) const
{
    return {};
}
VeskDropCellView* VeskDropsTableView::cellForRow(int) const
{
    return nullptr;
}
int VeskDropsTableView::rowForCell(const VeskDropCellView*) const
{
    // Valid rows start at 0, so -1 cannot be mistaken for one.
    return -1;
}
QList<VeskDropCellView*> VeskDropsTableView::visibleCells() const
{
    return {};
}
void VeskDropsTableView::reloadVisibleCells() {}
QRect VeskDropsTableView::thumbnailFrameOnScreenForRow(int) const
{
    return {};
}
void VeskDropsTableView::setModel(QAbstractItemModel* model)
{
    // The base class connects to the model's signals here; without this call rowsInserted,
    // dataChanged and reset below would not follow the model.
    QListView::setModel(model);
}
void VeskDropsTableView::mousePressEvent(QMouseEvent* event)
{
    QListView::mousePressEvent(event);
}
void VeskDropsTableView::mouseMoveEvent(QMouseEvent* event)
{
    QListView::mouseMoveEvent(event);
}
void VeskDropsTableView::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
}
void VeskDropsTableView::contextMenuEvent(QContextMenuEvent* event)
{
    QListView::contextMenuEvent(event);
}
void VeskDropsTableView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
}
void VeskDropsTableView::scrollContentsBy(int dx, int dy)
{
    // The base class moves the viewport's contents; without it the scroll bar would move while the
    // rows stayed in place.
    QListView::scrollContentsBy(dx, dy);
}
void VeskDropsTableView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QListView::rowsInserted(parent, start, end);
}
void VeskDropsTableView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // Runs while the rows are still in the model, which the base class needs to move the current
    // index off them.
    QListView::rowsAboutToBeRemoved(parent, start, end);
}
void VeskDropsTableView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                     const QList<int>& roles)
{
    QListView::dataChanged(topLeft, bottomRight, roles);
}
void VeskDropsTableView::reset()
{
    QListView::reset();
}
void VeskDropsTableView::updateGeometries()
{
    QListView::updateGeometries();
}
void VeskDropsTableView::startDrag(Qt::DropActions supportedActions)
{
    QListView::startDrag(supportedActions);
}
void VeskDropsTableView::scheduleLayoutCells() {}
void VeskDropsTableView::layoutCells() {}
VeskDropCellView* VeskDropsTableView::takeFreeCell()
{
    return nullptr;
}
