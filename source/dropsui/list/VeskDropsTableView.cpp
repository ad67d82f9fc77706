/*
 * Shows drops as a one-column list whose visible rows are covered by real widgets. The item view
 * supplies positions, selection and scrolling; layoutCells matches visible rows to widgets, and
 * the row lookups read the map it leaves behind. Most model changes only schedule that pass, while
 * scrolling, resizing and a new leading view run it at once. A widget gets its content through
 * setUpCell, called from the layout pass, a data change or a reload. The mouse handlers publish
 * the clicked row while they work and turn a left drag into a row drag.
 */
#include "dropsui/list/VeskDropsTableView.h"

#include "dropsui/list/VeskCellThumbnailImageView.h"
#include "dropsui/list/VeskDropCellView.h"
#include "dropsui/list/VeskDropsTableViewDelegate.h"
#include "foundation/KivraConstants.h"
#include "service/VeskSegmentClient.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

#include <unordered_map>

namespace {

// Rows are drawn by their widgets; the table draws only the selection under
// them and gives every row its height.
class RowBackgroundDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (!option.state.testFlag(QStyle::State_Selected))
            return;
        // The first row's leading view is not part of its selection.
        QRectF rect(option.rect);
        if (index.row() == 0)
            rect.setTop(rect.top() + leadingHeight());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        QColor colour = option.palette.color(QPalette::Highlight);
        // The highlight is painted at 18 percent so that it only tints the row under its widget.
        colour.setAlphaF(0.18f);
        painter->setBrush(colour);
        painter->drawRoundedRect(rect.adjusted(4, 2, -4, -2), 8, 8);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Must agree with the offset layoutCells gives the first row's widget: with a leading view
        // 40 high, row 0 is 94 + 40 = 134 high and its widget starts 40 below the row's top.
        const int extra = index.row() == 0 ? leadingHeight() : 0;
        return {std::max(1, option.rect.width()), VeskDropsTableView::RowHeight + extra};
    }

private:
    int leadingHeight() const
    {
        // The table passes itself as the delegate's parent, which is how the delegate reaches the
        // leading view's height.
        const auto* table = qobject_cast<const VeskDropsTableView*>(parent());
        return table ? table->leadingHeight() : 0;
    }
};

} // namespace

VeskDropsTableView::VeskDropsTableView(QWidget* parent) : QListView(parent)
{
    setItemDelegate(new RowBackgroundDelegate(this));
    // Lets the view measure one row and use that height for all of them; this holds only without a
    // leading view, so setLeadingView switches it.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    // Moves therefore also arrive with no button held, which is why mouseMoveEvent checks for the
    // left button before it starts a drag.
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    // One scroll step is 94 / 3 = 31 pixels, about a third of a row.
    verticalScrollBar()->setSingleStep(RowHeight / 3);
}

VeskDropsTableView::~VeskDropsTableView() = default;

void VeskDropsTableView::setModel(QAbstractItemModel* model)
{
    if (this->model())
        disconnect(this->model(), nullptr, this, nullptr);
    QListView::setModel(model);
    if (model) {
        // Inserts, data changes and resets come in through the overridden virtual methods; these
        // three signals have no override here and are connected directly.
        connect(model, &QAbstractItemModel::layoutChanged, this, &VeskDropsTableView::scheduleLayoutCells);
        connect(model, &QAbstractItemModel::rowsMoved, this, &VeskDropsTableView::scheduleLayoutCells);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &VeskDropsTableView::scheduleLayoutCells);
    }
    scheduleLayoutCells();
}

void VeskDropsTableView::setLeadingView(QWidget* view)
{
    if (m_leadingView == view)
        return;
    // The old view is hidden only while it still sits in this viewport; one that has been moved to
    // another parent is left alone.
    if (m_leadingView && m_leadingView->parentWidget() == viewport())
        m_leadingView->hide();
    m_leadingView = view;
    if (view) {
        view->setParent(viewport());
        // Presses on it stay with it instead of selecting the first row.
        view->setAttribute(Qt::WA_NoMousePropagation);
        view->show();
    }
    // Only the first row differs in height while a leading view is shown.
    setUniformItemSizes(!view);
    // The first row's height has changed, so the items are measured again before the widgets are
    // placed by their rectangles.
    doItemsLayout();
    layoutCells();
}

// ---- Rows and their widgets

VSKDropRef VeskDropsTableView::dropAtRow(int row) const
{
    // An invalid row such as the -1 of an empty hit test, a missing model and a row without a drop
    // all give a null reference, so callers need only one check.
    if (!model() || row < 0 || row >= model()->rowCount(rootIndex()))
        return {};
    return model()->index(row, modelColumn(), rootIndex()).data(DropRole).value<VSKDropRef>();
}

VeskDropCellView* VeskDropsTableView::cellForRow(int row) const
{
    // Knows the rows placed by the last layout pass; after a model change the map stays as it was
    // until the scheduled pass has run.
    return m_rowCells.value(row, nullptr);
}

int VeskDropsTableView::rowForCell(const VeskDropCellView* cell) const
{
    for (auto it = m_rowCells.cbegin(); it != m_rowCells.cend(); ++it)
        if (it.value() == cell)
            return it.key();
    return -1;
}

QList<VeskDropCellView*> VeskDropsTableView::visibleCells() const
{
    // The cells come in the hash's order, which is not the order of the rows.
    QList<VeskDropCellView*> cells;
    for (VeskDropCellView* cell : m_rowCells)
        cells.append(cell);
    return cells;
}

void VeskDropsTableView::setCellDelegate(VeskDropCellViewDelegate* delegate)
{
    m_cellDelegate = delegate;
    // Reaches parked widgets as well as visible ones; widgets made later get the delegate in
    // makeCell.
    for (VeskDropCellView* cell : m_cells)
        cell->setControllerDelegate(delegate);
}

void VeskDropsTableView::setCellSelectionDelegate(VeskDropCellViewSelectionDelegate* delegate)
{
    m_cellSelectionDelegate = delegate;
    for (VeskDropCellView* cell : m_cells)
        cell->setSelectionDelegate(delegate);
}

void VeskDropsTableView::setCellConfigurator(std::function<void(VeskDropCellView*, int)> configurator)
{
    // Takes effect the next time a widget is set up. Rows already on show keep their look until
    // then; reloadVisibleCells applies it to them at once.
    m_cellConfigurator = std::move(configurator);
}

void VeskDropsTableView::setDragHandler(std::function<bool(int, Qt::KeyboardModifiers)> handler)
{
    m_dragHandler = std::move(handler);
}

VeskDropCellView* VeskDropsTableView::makeCell()
{
    // The viewport is the parent and deletes the widget with itself, so m_cells holds plain
    // pointers and is never shrunk here.
    auto* cell = new VeskDropCellView(viewport());
    cell->setControllerDelegate(m_cellDelegate);
    cell->setSelectionDelegate(m_cellSelectionDelegate);
    m_cells.push_back(cell);
    return cell;
}

void VeskDropsTableView::setUpCell(VeskDropCellView* cell, const VSKDropRef& drop, int row)
{
    // The order matters: the previous drop's state is cleared first, and the configurator runs
    // last so that it finds the width and the drop in place and its changes are not overwritten.
    cell->prepareForReuse();
    cell->setRowWidth(viewport()->width());
    cell->setupForDrop(drop);
    if (m_cellConfigurator)
        m_cellConfigurator(cell, row);
}

void VeskDropsTableView::reloadVisibleCells()
{
    for (auto it = m_rowCells.cbegin(); it != m_rowCells.cend(); ++it)
        if (const VSKDropRef drop = dropAtRow(it.key()))
            setUpCell(it.value(), drop, it.key());
}

void VeskDropsTableView::scheduleLayoutCells()
{
    // Several changes in one turn of the event loop share one pass. The pass runs after the model
    // and the base class have finished their own updates, and if layoutCells is called directly in
    // the meantime it clears the flag and the timer does nothing.
    if (m_layoutPending)
        return;
    m_layoutPending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_layoutPending)
            layoutCells();
    });
}

// Places widgets in four steps: find the visible rows, keep widgets whose drop is still visible,
// give free or new widgets to the remaining rows, then move them all to their rectangles. The
// starting range of 0 to -1 is empty, so with no rows every widget is parked.
void VeskDropsTableView::layoutCells()
{
    m_layoutPending = false;
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    int first = 0;
    int last = -1;
    if (rows > 0) {
        const QModelIndex top = indexAt(QPoint(1, 0));
        const QModelIndex bottom = indexAt(QPoint(1, viewport()->height() - 1));
        first = top.isValid() ? top.row() : 0;
        // No item lies at the bottom edge when the rows end above it: three rows of 94 fill 282 of
        // a 500 high viewport, so the last row, 2, is taken.
        last = bottom.isValid() ? bottom.row() : rows - 1;
        // Only rows that really lie in the viewport.
        while (first <= last &&
               !visualRect(model()->index(first, modelColumn(), rootIndex())).intersects(viewport()->rect()))
            ++first;
    }

    // A row keeps the widget that already shows its drop; the others become free.
    std::unordered_map<const VSKDrop*, VeskDropCellView*> byDrop;
    // Parked widgets still hold their old drop but are left out, because data changes reach only
    // the widgets of placed rows and a parked one may show outdated content. isHidden is true only
    // for a widget hidden itself, so this also works before the window is shown.
    for (VeskDropCellView* cell : m_cells)
        if (const VSKDropRef drop = cell->drop(); drop && !cell->isHidden())
            byDrop.emplace(drop.get(), cell);
    QHash<int, VeskDropCellView*> placed;
    std::vector<std::pair<int, VSKDropRef>> waiting;
    for (int row = first; row <= last; ++row) {
        const VSKDropRef drop = dropAtRow(row);
        if (!drop)
            continue;
        const auto found = byDrop.find(drop.get());
        if (found != byDrop.end()) {
            placed.insert(row, found->second);
            // Each widget can be taken once: if two rows carry the same drop, the second one waits
            // for another widget.
            byDrop.erase(found);
        } else {
            waiting.emplace_back(row, drop);
        }
    }
    std::vector<VeskDropCellView*> free;
    for (VeskDropCellView* cell : m_cells) {
        bool used = false;
        for (VeskDropCellView* taken : placed)
            used = used || taken == cell;
        if (!used)
            free.push_back(cell);
    }
    // Widgets that showed no drop go first, then the ones that scrolled away.
    std::stable_partition(free.begin(), free.end(), [](VeskDropCellView* cell) { return !cell->drop(); });
    size_t nextFree = 0;
    for (const auto& [row, drop] : waiting) {
        // A new widget is made only when no free one is left, so the pool grows to the largest
        // number of rows needed at once.
        VeskDropCellView* cell = nextFree < free.size() ? free[nextFree++] : makeCell();
        setUpCell(cell, drop, row);
        placed.insert(row, cell);
    }
    // What is left over is hidden but stays in m_cells for a later pass.
    for (; nextFree < free.size(); ++nextFree)
        free[nextFree]->hide();

    const int width = viewport()->width();
    for (auto it = placed.cbegin(); it != placed.cend(); ++it) {
        const QRect rect = visualRect(model()->index(it.key(), modelColumn(), rootIndex()));
        VeskDropCellView* cell = it.value();
        // Widgets that kept their row skipped setUpCell and may still have the width from before a
        // resize.
        if (cell->width() != width)
            cell->setRowWidth(width);
        // The rectangle of row 0 includes the leading view's strip, so its widget is moved down by
        // that height.
        cell->move(rect.left(), rect.top() + (it.key() == 0 ? leadingHeight() : 0));
        cell->show();
    }
    m_rowCells = placed;
    if (m_leadingView) {
        // Taking the top of row 0 makes the leading view scroll with the list: scrolled down by 60
        // pixels, it sits at -60.
        const int top = rows > 0 ? visualRect(model()->index(0, modelColumn(), rootIndex())).top() : 0;
        m_leadingView->setGeometry(0, top, width, m_leadingView->height());
        m_leadingView->raise();
    }
    emit cellsLaidOut();
}

QRect VeskDropsTableView::thumbnailFrameOnScreenForRow(int row) const
{
    VeskDropCellView* cell = cellForRow(row);
    if (!cell)
        return {};
    const QWidget* thumbnail = cell->thumbnail();
    const QRect inViewport(thumbnail->mapTo(viewport(), QPoint(0, 0)), thumbnail->size());
    // A row at the edge can be visible while its thumbnail is not, which gives a null rectangle. A
    // thumbnail that is partly visible gives its full rectangle, not the clipped part.
    if (!viewport()->rect().intersects(inViewport))
        return {};
    return QRect(viewport()->mapToGlobal(inViewport.topLeft()), inViewport.size());
}

// ---- Model changes

void VeskDropsTableView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QListView::rowsInserted(parent, start, end);
    scheduleLayoutCells();
}

void VeskDropsTableView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    QListView::rowsAboutToBeRemoved(parent, start, end);
    // The rows are still in the model here; the zero timer fires only after they are gone.
    scheduleLayoutCells();
}

void VeskDropsTableView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                     const QList<int>& roles)
{
    QListView::dataChanged(topLeft, bottomRight, roles);
    // An empty role list means that anything may have changed, so it counts as a change of the
    // drop.
    if (!roles.isEmpty() && !roles.contains(DropRole) && !roles.contains(Qt::DisplayRole))
        return;
    // Set up here because the layout pass leaves a widget alone when it already shows its row's
    // drop, and would not pick up new values in the same record.
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        VeskDropCellView* cell = cellForRow(row);
        const VSKDropRef drop = dropAtRow(row);
        // The same record changed: show it again; another record: placed anew.
        if (cell && drop && cell->drop() == drop)
            setUpCell(cell, drop, row);
    }
    scheduleLayoutCells();
}

void VeskDropsTableView::reset()
{
    QListView::reset();
    scheduleLayoutCells();
}

void VeskDropsTableView::updateGeometries()
{
    QListView::updateGeometries();
    // The base class calls this from its own item layout, so placing is only scheduled here.
    scheduleLayoutCells();
}

void VeskDropsTableView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    layoutCells();
}

void VeskDropsTableView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    // Done at once, not scheduled, so that the widgets do not lag behind the scrolled rows.
    layoutCells();
}

// ---- Presses, menus and drags

void VeskDropsTableView::mousePressEvent(QMouseEvent* event)
{
    // Looked up before the base class handles the press, since its selection change can set off
    // other code; that code can read the row through clickedRow().
    const int row = indexAt(event->position().toPoint()).row();
    m_veskClickedRow = row;
    QListView::mousePressEvent(event);
    m_veskClickedRow = -1;
    if (event->button() == Qt::LeftButton) {
        // Remembered for a possible drag. A press on empty space stores -1, so no drag can start
        // from it.
        m_pressRow = row;
        m_pressPos = event->position().toPoint();
        VeskSegmentClient::sharedClient()->trackEventForCurrentUser(
            KivraConstants::TrackIdClickOnDropFromMenuApp);
    } else {
        m_pressRow = -1;
    }
}

void VeskDropsTableView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressRow >= 0 && event->buttons().testFlag(Qt::LeftButton) &&
        (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        const int row = m_pressRow;
        // Cleared first, so that further moves of the same press cannot start a second drag.
        m_pressRow = -1;
        m_veskClickedRow = row;
        const Qt::KeyboardModifiers modifiers = event->modifiers();
        const bool handled = m_dragHandler && m_dragHandler(row, modifiers);
        if (!handled)
            if (VeskDropCellView* cell = cellForRow(row))
                cell->startDrag(modifiers);
        m_veskClickedRow = -1;
        // The base class does not see this move, so a row drag does not also extend the selection.
        return;
    }
    QListView::mouseMoveEvent(event);
}

void VeskDropsTableView::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class emits clicked() while it handles the release, so slots connected to it can
    // still read the row.
    m_veskClickedRow = indexAt(event->position().toPoint()).row();
    QListView::mouseReleaseEvent(event);
    m_veskClickedRow = -1;
    m_pressRow = -1;
}

QMenu* VeskDropsTableView::menuForPoint(const QPoint& viewportPoint)
{
    const int row = indexAt(viewportPoint).row();
    // Empty space has row -1 and skips the delegate, so the menu is offered there without asking.
    if (row >= 0 && m_contextMenuDelegate &&
        !m_contextMenuDelegate->veskDropsTableViewShouldShowMenuForRow(row))
        return nullptr;
    return m_menu;
}

void VeskDropsTableView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = menuForPoint(event->pos());
    if (!menu) {
        event->accept();
        return;
    }
    m_veskClickedRow = indexAt(event->pos()).row();
    // Blocks until the menu closes, so its actions run while clickedRow() still names the row.
    menu->exec(event->globalPos());
    m_veskClickedRow = -1;
    event->accept();
}

void VeskDropsTableView::startDrag(Qt::DropActions)
{
    // Drags start from the rows (mouseMoveEvent), never from the item view.
}
