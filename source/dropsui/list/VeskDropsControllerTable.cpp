// The table side of the drops list: rows, lookups, selection bookkeeping, the
// next page at the last row, and drags into and out of the list.

#include "dropsui/list/VeskDropsController.h"

#include "dropsui/client/CollectionsController.h"
#include "dropsui/client/FavoritesController.h"
#include "dropsui/client/VeskDropsApiClientController.h"
#include "dropsui/client/VeskDropsCollection.h"
#include "dropsui/client/VeskSaveToDiskController.h"
#include "dropsui/list/VeskDropCellView.h"
#include "dropsui/list/VeskDropsListModel.h"
#include "dropsui/list/VeskDropsTableView.h"
#include "dropsui/list/VeskQuickLookWindow.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "service/VeskSegmentEvent.h"
#include "upload/VeskPasteboardController.h"

#include <QItemSelectionModel>
#include <QMimeData>
#include <QPointer>

#include <algorithm>

int VeskDropsController::numberOfRowsInTableView() const
{
    return m_model->rowCount();
}

int VeskDropsController::heightOfRow(int row) const
{
    // The recording view sits above the first row, so only row 0 grows. With a view 40 high, row 0
    // takes RowHeight + 40 and the others keep RowHeight.
    if (row == 0 && m_recordingView)
        return RowHeight + m_recordingView->height();
    return RowHeight;
}

void VeskDropsController::setRecordingView(QWidget* view)
{
    // The field is set before the table and the observers hear of it, because heightOfRow() and
    // shownRecordingViewHeight() read it. A null view takes the recording view away and row 0 goes
    // back to RowHeight.
    m_recordingView = view;
    if (m_tableView)
        m_tableView->setLeadingView(view);
    updateNoSearchResultInfo();
    NotificationCenter::defaultCenter().post(RecordingViewChangedNotification,
                                             QVariant::fromValue<QObject*>(this));
}

int VeskDropsController::shownRecordingViewHeight()
{
    // The first list of the drops type that has a recording view decides; lists of other types are
    // passed over, and 0 means that no view is shown.
    for (const VeskDropsController* list : allLists()) {
        if (list->listType() == VeskDropsListTypeDrops && list->recordingView())
            return list->recordingView()->height();
    }
    return 0;
}

void VeskDropsController::updateTableViewColumnWidth()
{
    if (m_tableView)
        m_tableView->doItemsLayout();
}

void VeskDropsController::tableViewFrameDidChange(QObject* view)
{
    // Without the null test, a null view would match a table that is not set yet.
    if (view && view == m_tableView)
        updateTableViewColumnWidth();
}

VeskQuickLookWindow* VeskDropsController::previewWindow() const
{
    return qobject_cast<VeskQuickLookWindow*>(m_previewWindow.data());
}

void VeskDropsController::setPreviewWindow(VeskQuickLookWindow* window)
{
    m_previewWindow = window;
}

// ---- Row lookup

VeskDropCellView* VeskDropsController::cellForRow(int row, bool makeIfNecessary) const
{
    // An unknown drop may come in as a negative row through cellForDrop(); it ends here as a null
    // cell.
    if (!m_tableView || row < 0 || row >= m_model->rowCount())
        return nullptr;
    VeskDropCellView* cell = m_tableView->cellForRow(row);
    if (!cell && makeIfNecessary) {
        // Row widgets exist for visible rows only: lay them out now.
        m_tableView->doItemsLayout();
        m_tableView->reloadVisibleCells();
        cell = m_tableView->cellForRow(row);
    }
    // The cell can still be null for a valid row that is scrolled out of sight, so callers have to
    // check it.
    return cell;
}

VeskDropCellView* VeskDropsController::cellForDrop(const VSKDropRef& drop) const
{
    return cellForRow(m_model->rowForDrop(drop));
}

// ---- Selection bookkeeping

QList<int> VeskDropsController::activeIndexes() const
{
    QList<int> selected;
    if (m_tableView && m_tableView->selectionModel()) {
        for (const QModelIndex& index : m_tableView->selectionModel()->selectedRows())
            selected.append(index.row());
    }
    // The selection model does not promise rows in order; sorting makes first() the topmost one.
    std::sort(selected.begin(), selected.end());
    const int clicked = m_tableView ? m_tableView->veskClickedRow() : -1;
    // A click outside the selection stands for that row alone, while one inside it stands for the
    // whole selection. With rows 1, 2 and 3 selected, a click on 5 gives {5} and a click on 2
    // gives {1, 2, 3}.
    if (clicked != -1 && !selected.contains(clicked))
        return {clicked};
    return selected;
}

VSKDropRef VeskDropsController::activeDrop() const
{
    const int clicked = m_tableView ? m_tableView->veskClickedRow() : -1;
    // The clicked row wins even inside a larger selection: with rows 1, 2 and 3 selected and 3
    // clicked, this returns the drop of row 3, while activeDrops() covers all three.
    if (clicked != -1)
        return m_model->dropAtRow(clicked);
    const QList<int> selected = activeIndexes();
    return selected.isEmpty() ? nullptr : m_model->dropAtRow(selected.first());
}

QList<VSKDropRef> VeskDropsController::activeDrops() const
{
    return dropsForIndexes(activeIndexes());
}

QList<int> VeskDropsController::indexesForDrops(const QList<VSKDropRef>& list) const
{
    QList<int> rows;
    for (const VSKDropRef& drop : list) {
        const int row = m_model->rowForDrop(drop);
        if (row >= 0)
            rows.append(row);
    }
    // std::unique() removes equal neighbours only, so the sort must come first: 4, 1, 4 becomes 1,
    // 4. Drops that are not in the list were left out, so the result does not line up with the
    // input by position.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QList<VSKDropRef> VeskDropsController::dropsForIndexes(const QList<int>& indexes) const
{
    // The result follows the order of the rows, not that of the argument. Rows without a drop are
    // skipped, but a row given twice yields its drop twice.
    QList<int> sorted = indexes;
    std::sort(sorted.begin(), sorted.end());
    QList<VSKDropRef> result;
    for (const int row : std::as_const(sorted)) {
        if (const VSKDropRef drop = m_model->dropAtRow(row))
            result.append(drop);
    }
    return result;
}

void VeskDropsController::saveActiveSelection()
{
    setSelectedIndexes(activeIndexes());
    m_selectedDrops = activeDrops();
}

void VeskDropsController::selectDrop(const VSKDropRef& drop)
{
    if (!drop)
        return;
    // The drop is remembered even if it has no row at the moment; only the visible selection
    // depends on finding one.
    m_selectedDrops = {drop};
    setSelectedIndexes(indexesForDrops({drop}));
    const int row = m_model->rowForDrop(drop);
    if (row >= 0)
        selectDropAtIndex(row);
}

void VeskDropsController::selectDropAtIndex(int row)
{
    selectRows({row});
    if (m_tableView && row >= 0 && row < m_model->rowCount())
        m_tableView->scrollTo(m_model->index(row));
}

void VeskDropsController::selectRows(const QList<int>& rows)
{
    if (!m_tableView || !m_tableView->selectionModel())
        return;
    QItemSelection selection;
    for (const int row : rows) {
        if (row >= 0 && row < m_model->rowCount())
            selection.select(m_model->index(row), m_model->index(row));
    }
    // If no row is in range, the present selection stays as it is and is not cleared.
    if (selection.isEmpty())
        return;
    m_tableView->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // Selecting does not scroll (selectDropAtIndex does): a scroll may ask
    // for a page.
    const bool autoScroll = m_tableView->hasAutoScroll();
    m_tableView->setAutoScroll(false);
    // NoUpdate moves the current index without touching the selection; a plain change of it could
    // reduce several selected rows to one.
    m_tableView->selectionModel()->setCurrentIndex(selection.indexes().first(),
                                                   QItemSelectionModel::NoUpdate);
    m_tableView->setAutoScroll(autoScroll);
}

void VeskDropsController::tableViewSelectionDidChange()
{
    // Selection changes caused by a reload must not replace the saved selection.
    if (!m_reloading && !CollectionsController::isCollectionsActive())
        saveActiveSelection();
    if (!m_tableView || !m_tableView->selectionModel())
        return;
    const QModelIndexList selected = m_tableView->selectionModel()->selectedRows();
    const int row = selected.isEmpty() ? -1 : selected.first().row();
    if (row < 0 || row >= m_model->rowCount())
        return;
    VeskDropCellView* selectedCell = cellForRow(row, true);
    const VSKDropRef drop = m_model->dropAtRow(row);
    // The other rows lose their action view at once, while the selected row shows its own after a
    // delay. A drop that is still uploading gets none.
    if (selectedCell && drop && !drop->uploading()) {
        for (VeskDropCellView* cell : m_tableView->visibleCells()) {
            if (cell != selectedCell)
                cell->hideActionView();
        }
        // The cell may be deleted during the delay, so it is held weakly.
        QPointer<VeskDropCellView> guard(selectedCell);
        Dispatch::afterOnMain(VeskDropCellView::RevealDelayMs, [guard] {
            if (guard)
                guard->showActionView();
        });
    }
    // An open preview follows the selection and closes on a drop it cannot show. The method then
    // returns, so the last row asks for no further page while a preview is visible.
    if (VeskQuickLookWindow* preview = previewWindow(); preview && preview->isVisible()) {
        if (drop && drop->isQuickLookAble())
            preview->showDrop(drop);
        else
            preview->close();
        return;
    }
    // The next page is asked for only when the last row is the sole selection: with 20 rows that
    // is row 19. Favorites and collections do not load pages this way.
    if (selected.size() == 1 && row == m_model->rowCount() - 1 && !FavoritesController::isFavoritesActive() &&
        !CollectionsController::isCollectionsActive() && m_apiController &&
        m_listType != VeskDropsListTypeFavorites)
        m_apiController->loadMoreDrops();
}

void VeskDropsController::didRemoveRowView(int)
{
    updateNoSearchResultInfo();
}

// ---- Dragging out and in

QStringList VeskDropsController::namesOfPromisedFilesDroppedAtDestination(const QString& folder,
                                                                          const QList<int>& rows)
{
    QStringList names;
    for (const VSKDropRef& drop : dropsForIndexes(rows)) {
        const QString name = drop->name();
        // The worker runs after this method has returned, so it gets copies of everything it
        // needs. The names are returned at once, while the files may still be on their way.
        Dispatch::background([drop, folder, name] {
            VeskSaveToDiskController::sharedController().saveDrop(drop, QUrl::fromLocalFile(folder), name,
                                                                  false);
        });
        names.append(name);
    }
    return names;
}

bool VeskDropsController::validateDrop(const QMimeData* data, bool fromInsideApplication) const
{
    // Drags that start in the application are refused, so a drop dragged out of a list is not
    // uploaded again by letting go over it.
    if (!data || fromInsideApplication)
        return false;
    const QStringList accepted = VeskPasteboardController::acceptablePasteboardTypes();
    // One accepted format among those offered is enough.
    return std::any_of(accepted.begin(), accepted.end(),
                       [data](const QString& type) { return data->hasFormat(type); });
}

bool VeskDropsController::acceptDrop(const QMimeData* data)
{
    return VeskPasteboardController::handleDrag(
        data, VeskSegmentEvent::eventDropCreatedWithUploadSource(QStringLiteral("drag_and_drop")));
}
