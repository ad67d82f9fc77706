/*
 * Lays out rows of varying height and keeps widgets for those that intersect the visible part of
 * the surrounding scroll area. noteHeightOfRowsChanged caches heights and running offsets; hit
 * testing, placing and tiling read only that cache, so it must be refreshed whenever the data
 * source's rows change. reloadData drops the views and then takes the same path: measure, resize,
 * tile, with viewAtRow asking the source for each view that is absent. Selection is just a row
 * number here, and the data source acts on it when told.
 */
#include "mainwindow/collections/TableViewPadded.h"

#include "mainwindow/collections/CollectionTableViewCell.h"
#include "mainwindow/collections/CollectionsTabContentView.h"

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

TableViewPadded::TableViewPadded(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
}

TableViewPadded::~TableViewPadded() = default;

QAbstractScrollArea* TableViewPadded::scrollArea() const
{
    // A widget shown by a scroll area is a child of its viewport, so the area itself is two
    // parents up.
    QWidget* const viewport = parentWidget();
    return viewport ? qobject_cast<QAbstractScrollArea*>(viewport->parentWidget()) : nullptr;
}

void TableViewPadded::dropView(QWidget* view)
{
    if (!view)
        return;
    view->hide();
    if (view->property(KeptViewProperty).toBool())
        return;
    // A row may be the sender of what caused the reload: it goes later.
    view->setParent(nullptr);
    view->deleteLater();
}

void TableViewPadded::reloadData()
{
    // The map is emptied before the views are dropped, so nothing that runs meanwhile can find a
    // view on its way out.
    const auto views = m_views;
    m_views.clear();
    for (const QPointer<QWidget>& view : views)
        dropView(view);
    noteHeightOfRowsChanged();
}

void TableViewPadded::noteHeightOfRowsChanged()
{
    m_heights.clear();
    m_offsets.clear();
    const int rows = m_dataSource ? m_dataSource->numberOfRowsInTableView() : 0;
    int offset = 0;
    // Each offset is the sum of the heights above it: heights 64, 290 and 64 give offsets 0, 64
    // and 354 and a total of 418. A negative height counts as zero.
    for (int row = 0; row < rows; ++row) {
        const int height = std::max(0, m_dataSource->tableViewHeightOfRow(row));
        m_offsets.append(offset);
        m_heights.append(height);
        offset += height;
    }
    for (auto it = m_views.begin(); it != m_views.end();) {
        if (it.key() >= rows) {
            dropView(it.value());
            it = m_views.erase(it);
        } else {
            ++it;
        }
    }
    int width = this->width();
    if (QAbstractScrollArea* area = scrollArea())
        width = area->viewport()->width();
    setFrameSize(QSize(width, offset));
    tile();
}

void TableViewPadded::setFrameSize(const QSize& size)
{
    resize(size.width(), size.height() + BottomPadding);
}

QRect TableViewPadded::rectOfRow(int row) const
{
    if (row < 0 || row >= m_heights.size())
        return {};
    return QRect(0, m_offsets.at(row), width(), m_heights.at(row));
}

int TableViewPadded::rowAtPoint(const QPoint& point) const
{
    // The lower edge belongs to the next row: with rows of 64, y = 63 hits row 0 and y = 64 hits
    // row 1. The x position plays no part.
    for (int row = 0; row < m_heights.size(); ++row) {
        if (point.y() >= m_offsets.at(row) && point.y() < m_offsets.at(row) + m_heights.at(row))
            return row;
    }
    return -1;
}

QRect TableViewPadded::visibleRect() const
{
    // Scrolling moves the table up inside the viewport: scrolled by 100, pos().y() is -100 and the
    // visible part starts at 100.
    if (QAbstractScrollArea* area = scrollArea())
        return QRect(-pos(), area->viewport()->size()).intersected(rect());
    return rect();
}

void TableViewPadded::placeRow(int row, QWidget* view)
{
    view->setGeometry(rectOfRow(row));
    // A view is hidden when it gets a new parent, so it has to be shown explicitly. isVisibleTo
    // gives the right answer even while the table itself is off screen.
    if (!view->isVisibleTo(this))
        view->show();
}

void TableViewPadded::tile()
{
    const QRect visible = visibleRect();
    for (auto it = m_views.begin(); it != m_views.end();) {
        // A view deleted elsewhere reads as null; its entry goes too, and the second loop asks for
        // a new one if the row is in sight.
        if (!it.value() || !rectOfRow(it.key()).intersects(visible)) {
            dropView(it.value());
            it = m_views.erase(it);
        } else {
            placeRow(it.key(), it.value());
            ++it;
        }
    }
    for (int row = 0; row < m_heights.size(); ++row) {
        if (m_heights.at(row) > 0 && rectOfRow(row).intersects(visible))
            viewAtRow(row, true);
    }
}

QWidget* TableViewPadded::viewAtRow(int row, bool makeIfNecessary)
{
    if (row < 0 || row >= m_heights.size())
        return nullptr;
    if (QWidget* view = m_views.value(row))
        return view;
    if (!makeIfNecessary || !m_dataSource)
        return nullptr;
    QWidget* view = m_dataSource->tableViewViewForRow(row);
    if (!view)
        return nullptr;
    view->setParent(this);
    m_views.insert(row, view);
    placeRow(row, view);
    return view;
}

void TableViewPadded::selectRow(int row)
{
    if (row == m_selectedRow)
        return;
    // Stored before the report, so selectedRow() already gives the new row while the data source
    // reacts.
    m_selectedRow = row;
    if (m_dataSource)
        m_dataSource->tableViewSelectionDidChange();
}

void TableViewPadded::clickRow(int row)
{
    m_selectedRow = row;
    if (m_dataSource)
        m_dataSource->tableViewSelectionDidChange();
}

void TableViewPadded::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    const int row = rowAtPoint(event->position().toPoint());
    // A press below the last row changes nothing.
    if (row >= 0 && m_dataSource && m_dataSource->tableViewShouldSelectRow(row)) {
        event->accept();
        clickRow(row);
        return;
    }
    QWidget::mousePressEvent(event);
}

void TableViewPadded::keyPressEvent(QKeyEvent* event)
{
    keyDown(event);
}

void TableViewPadded::keyDown(QKeyEvent* event)
{
    // The data source interface knows nothing of expanded rows, so the arrows work only when the
    // source is the collections tab.
    auto* const tab = dynamic_cast<CollectionsTabContentView*>(m_dataSource);
    if (!tab) {
        event->ignore();
        return;
    }
    const int expanded = tab->indexSelected();
    QWidget* const view = viewAtRow(expanded, false);
    if (!view) {
        event->ignore();
        return;
    }
    auto* const cell = qobject_cast<CollectionTableViewCell*>(view);
    if (cell && !cell->hasSelectedDrop()) {
        event->accept();
        // The limit is the number of collections, not of table rows, so Down cannot step past the
        // last collection. With 3 collections, Down on row 2 leaves next at 2, and selectRow
        // reports nothing if row 2 is already selected.
        const int collections = int(tab->collections().size());
        int next = expanded;
        if (event->key() == Qt::Key_Down) {
            if (expanded + 1 < collections)
                next = expanded + 1;
        } else if (event->key() == Qt::Key_Up) {
            if (expanded > 0)
                next = expanded - 1;
        }
        selectRow(next);
        return;
    }
    if (cell)
        cell->keyDown(event);
    else
        event->ignore();
}
