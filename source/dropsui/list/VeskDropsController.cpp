/*
 * Keeps a list of drops on screen in step with the shared collection behind it. Notifications from
 * uploads, push events and the collection arrive at handlers that move to the main thread and then
 * change single rows, redo one row or schedule a full refresh. refresh() reloads the model and
 * finds the selection again by drop, because row numbers shift when drops come and go. The API
 * controller is shared and not owned, so the destructor detaches from it and removes the
 * observers.
 */
#include "dropsui/list/VeskDropsController.h"

#include "dropsui/client/CollectionsController.h"
#include "dropsui/client/DropsController.h"
#include "dropsui/client/FavoritesController.h"
#include "dropsui/client/VeskDropsCollection.h"
#include "dropsui/list/VeskDropCellView.h"
#include "dropsui/list/VeskDropsListModel.h"
#include "dropsui/list/VeskDropsTableView.h"
#include "dropsui/list/VeskThumbnailImageView.h"
#include "foundation/Debounce.h"
#include "foundation/ui/style/KivraAppAppearanceObserver.h"
#include "foundation/ui/windows/MainWindowAccess.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/desktop/SystemWake.h"
#include "service/ServiceReachability.h"
#include "upload/VeskUpload.h"

#include <QLabel>
#include <QPointer>
#include <QScrollBar>

#include <chrono>

namespace {

// One registry for the process, created on first use. The constructor adds the list and the
// destructor takes it out, so it holds live lists.
QList<VeskDropsController*>& liveLists()
{
    static QList<VeskDropsController*> lists;
    return lists;
}
// Runs the work on the main thread while the controller exists: at once there,
// else queued to it.
void onMain(VeskDropsController* controller, std::function<void()> work)
{
    if (Dispatch::isMainThread()) {
        work();
        return;
    }
    // The guard is tested when the queued work runs, not when it is queued, as the controller may
    // be destroyed in between.
    QPointer<VeskDropsController> guard(controller);
    Dispatch::asyncMain([guard, work = std::move(work)] {
        if (guard)
            work();
    });
}

// Gives a null drop when the notification carries something else, so handlers test the result
// before using it.
VSKDropRef dropOf(const Notification& notification)
{
    return notification.object.value<VSKDropRef>();
}
} // namespace

VeskDropsController::VeskDropsController(VeskDropsListType listType, QWidget* parent)
    : VeskViewController(parent), m_listType(listType)
{
    // Chosen before the model is built, because drops() reads it. List types other than these two
    // get no API controller here, and drops() is null without one.
    if (m_listType == VeskDropsListTypeDrops)
        m_apiController = &DropsController::shared();
    else if (m_listType == VeskDropsListTypeFavorites)
        m_apiController = &FavoritesController::shared();
    m_model = new VeskDropsListModel(drops(), this);
    setUpView();
    liveLists().append(this);

    // Observers are in place before the fetch below starts, so a notification raised during the
    // fetch reaches this list.
    observeNotifications();
    setSystemWake(&SystemWake::shared());

    if (m_listType == VeskDropsListTypeDrops)
        m_apiController->fetchDropsWithDelegate(this);

    m_appearanceObserver = new KivraAppAppearanceObserver(this);
    QPointer<VeskDropsController> weak(this);
    m_appearanceObserver->observeAppearanceChangeWithCompletion([weak] {
        if (!weak)
            return;
        onMain(weak, [weak] {
            // Tested again here because the work may have been queued. Just a favorites list whose
            // empty message is showing needs a redraw on an appearance change.
            if (weak && weak->m_emptyResultsTextField && !weak->m_emptyResultsTextField->isHidden() &&
                weak->m_listType == VeskDropsListTypeFavorites)
                weak->updateFavoritesEmptyResults();
        });
    });
    if (listCreated())
        listCreated()(this);
}

QList<VeskDropsController*> VeskDropsController::allLists()
{
    return liveLists();
}

// Returns a reference so that a caller can assign the hook. It runs at the end of the constructor,
// when the list is fully set up, and an unset hook is skipped.
std::function<void(VeskDropsController*)>& VeskDropsController::listCreated()
{
    static std::function<void(VeskDropsController*)> hook;
    return hook;
}

VeskDropsController::~VeskDropsController()
{
    liveLists().removeAll(this);
    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (const NotificationCenter::Token token : std::as_const(m_observers))
        center.removeObserver(token);
    // The API controller is shared, so its delegate may be another list by now; it is cleared only
    // when it is still this one.
    if (m_apiController && m_apiController->delegate() == this)
        m_apiController->setDelegate(nullptr);
    if (m_tableView) {
        m_tableView->setCellDelegate(nullptr);
        m_tableView->setContextMenuDelegate(nullptr);
    }
}

VeskDropsCollection* VeskDropsController::drops() const
{
    return m_apiController ? m_apiController->drops() : nullptr;
}

// Prefers the window this list sits in and falls back to the application's main window, for
// instance while the list is in no such window.
MainWindowAccess* VeskDropsController::mainWindowController() const
{
    if (auto* controller = qobject_cast<MainWindowAccess*>(windowController()))
        return controller;
    return MainWindowAccess::applicationWindowController();
}

// Keeps the indexes ascending and without duplicates, so 5, 2, 5 becomes 2, 5. refresh() relies on
// this when it takes last() as the lowest selected row and size() as the number of rows.
void VeskDropsController::setSelectedIndexes(const QList<int>& indexes)
{
    QList<int> sorted = indexes;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    m_selectedIndexes = sorted;
}

void VeskDropsController::setSystemWake(SystemWake* wake)
{
    // Dropping the earlier connection first keeps a replaced wake source from still calling
    // computerDidWake(). A null source simply leaves the list unconnected.
    disconnect(m_wakeConnection);
    m_systemWake = wake;
    if (wake)
        m_wakeConnection = connect(wake, &SystemWake::didWake, this, &VeskDropsController::computerDidWake);
}

// ---- Observers

void VeskDropsController::observeNotifications()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const bool dropsList = m_listType == VeskDropsListTypeDrops;
    auto observe = [this, &center](const QString& name,
                                   void (VeskDropsController::*handler)(const Notification&)) {
        // The token is kept so that the destructor can remove the observer; the handler holds a
        // bare pointer to this list.
        m_observers.append(center.addObserver(
            name, [this, handler](const Notification& notification) { (this->*handler)(notification); },
            this));
    };
    auto observePlain = [this, &center](const QString& name, std::function<void()> handler) {
        m_observers.append(center.addObserver(
            name, [handler](const Notification&) { handler(); }, this));
    };

    observe(VeskDropCellView::CollectionEditorToggledNotification,
            &VeskDropsController::collectionEditorToggled);
    // Upload progress, created drops and cache clearing are followed by the main drops list alone,
    // so the other lists do not handle the same event a second time.
    if (dropsList) {
        observe(QStringLiteral("VeskPusherDropCreatedNotification"),
                &VeskDropsController::pusherDidCreateDrop);
        observe(VeskUpload::InitiatedNotification, &VeskDropsController::uploadInitiated);
        observe(VeskUpload::CancelledNotification, &VeskDropsController::uploadCancelled);
        observe(VeskUpload::StartedNotification, &VeskDropsController::uploadStarted);
        connect(&ServiceReachability::shared(), &ServiceReachability::waitingChanged, this,
                [this] { showWaitingState(); });
        observe(VeskUpload::ProgressedNotification, &VeskDropsController::uploadProgressed);
        observe(VeskUpload::FailedNotification, &VeskDropsController::uploadFailed);
        observePlain(QStringLiteral("VeskRemoveAllFailedUploadsNotification"),
                     [this] { removeAllFailedUploads(); });
        observe(QStringLiteral("VeskPusherClearCacheNotification"),
                &VeskDropsController::pusherDidRequestToClearCache);
    }
    if (m_listType != VeskDropsListTypeCollections)
        observe(VeskUpload::CompletedNotification, &VeskDropsController::uploadCompleted);
    observe(VeskDropsApiClientController::DropDeletedNotification, &VeskDropsController::pusherDidDeleteDrop);
    observe(QStringLiteral("VeskPusherDropUpdatedNotification"), &VeskDropsController::pusherDidUpdateDrop);
    observe(QStringLiteral("VeskPusherCollectionDeletedNotification"),
            &VeskDropsController::pusherDidDeleteCollection);
    observe(QStringLiteral("VeskPusherDropFileUpdatedNotification"),
            &VeskDropsController::pusherDidUpdateDropFile);
    observe(VeskDropsCollection::DropUpdatedNotification, &VeskDropsController::dropUpdated);
    observe(VeskDropsCollection::UpdatedNotification, &VeskDropsController::dropsUpdated);
    observe(VeskDropsCollection::UpdatedWithDropsNotification, &VeskDropsController::dropsUpdatedWithDrops);
    observe(QStringLiteral("VeskTextFieldEditorDidBecomeActiveNotification"),
            &VeskDropsController::textFieldDidBecomeActive);
    observe(QStringLiteral("KivraDidGainFocusNotification"), &VeskDropsController::orvaneDidBecomeActive);
    observe(QStringLiteral("VeskPopoverWindowDidShowNotification"),
            &VeskDropsController::orvaneWindowDidAppear);
    observePlain(QStringLiteral("VeskFailedDropsUpdatedNotification"), [this] { refreshFailedUploads(); });
}

// ---- Editor and focus

void VeskDropsController::collectionEditorToggled(const Notification& notification)
{
    // A missing status reads as 0 and counts as closed. While the flag is set, refreshRowForDrop()
    // leaves the rows as they are.
    m_isEditingCollections = notification.userInfo.value(QStringLiteral("status")).toInt() == 1;
}

void VeskDropsController::orvaneDidBecomeActive(const Notification&)
{
    if (m_listType == VeskDropsListTypeDrops)
        recacheMissingDrops();
}

// Asks for the file of each drop that is not cached, leaving out collections, and clears cached
// playlists. It does nothing without a collection.
void VeskDropsController::recacheMissingDrops()
{
    VeskDropsCollection* collection = drops();
    if (!collection)
        return;
    for (const VSKDropRef& drop : collection->drops()) {
        if (!drop->isCached() && !drop->isCollection())
            drop->downloadToCache();
        if (!drop->isFailedUpload()) {
            const QUrl cacheFile = drop->prepareCacheURL();
            // An .m3u8 file is a streaming playlist that points to the media and does not contain
            // it, so it is not kept as the drop's cached file. Failed uploads are left out of this
            // step.
            if (cacheFile.isLocalFile() && cacheFile.fileName().endsWith(QLatin1String(".m3u8")))
                drop->removeFromCache(cacheFile);
        }
    }
}

// ---- Push events. The fetcher's push observer has already changed the
// collection; the list only follows up on the rows.

void VeskDropsController::pusherDidCreateDrop(const Notification& notification)
{
    if (!dropOf(notification))
        Log::info(QStringLiteral("[pusher] created-drop event without a drop ignored"));
}

void VeskDropsController::pusherDidUpdateDrop(const Notification& notification)
{
    const VSKDropRef pushed = dropOf(notification);
    if (!pushed) {
        Log::info(QStringLiteral("[pusher] updated-drop event without a drop ignored"));
        return;
    }
    QPointer<VeskDropsController> weak(this);
    onMain(this, [weak, pushed] {
        if (!weak)
            return;
        // A pushed change (the upload completed, a new file) may bring a
        // thumbnail that failed before.
        VeskThumbnailImageView::forgetFailedLoads(pushed->thumbnailURL());
        // A streaming drop gets a new thumbnail in its own cell, if it has one; any other pushed
        // change reloads the whole list.
        if (pushed->streaming()) {
            if (VeskDropCellView* cell = weak->cellForDrop(pushed))
                cell->reloadThumbnail(pushed);
        } else {
            weak->refresh();
        }
    });
}

void VeskDropsController::pusherDidDeleteDrop(const Notification& notification)
{
    if (!dropOf(notification))
        return;
    // Capturing this is enough here, because onMain() skips queued work once the controller is
    // gone.
    onMain(this, [this] { refresh(); });
}

void VeskDropsController::pusherDidDeleteCollection(const Notification&) {}

void VeskDropsController::pusherDidUpdateDropFile(const Notification&) {}

void VeskDropsController::pusherDidRequestToClearCache(const Notification&)
{
    if (m_listType != VeskDropsListTypeDrops)
        return;
    onMain(this, [] {
        if (MainWindowAccess* controller = MainWindowAccess::applicationWindowController())
            controller->resetForOrganizationChange(false);
        else
            Log::info(QStringLiteral("[pusher] clear-cache request without a main window"));
    });
}

// ---- Drop and list changes

void VeskDropsController::dropUpdated(const Notification& notification)
{
    const VSKDropRef drop = dropOf(notification);
    if (!drop)
        return;
    onMain(this, [this, drop] {
        // The row is redone after RowRefreshDelayMs, so that a quick run of updates does not
        // rebuild it each time.
        Debounce::call(this, &VeskDropsController::refreshRowForDrop, drop,
                       std::chrono::milliseconds(RowRefreshDelayMs));
    });
}

void VeskDropsController::refreshRowForDrop(const VSKDropRef& drop)
{
    onMain(this, [this, drop] {
        // Checked now and not when the refresh was scheduled: during the delay the drop may have
        // left the collection or the collection editor may have opened.
        if (!drop || m_isEditingCollections || !drops() ||
            drops()->indexForDrop(drop) == VeskDropsCollection::NotFound)
            return;
        const int row = m_model->rowForDrop(drop);
        m_model->refreshRow(row);
        // A row may have no cell at the moment; the model has been told of the change in either
        // case.
        if (VeskDropCellView* cell = cellForRow(row))
            cell->setupForDrop(drop);
    });
}

void VeskDropsController::scheduleRefresh()
{
    // Many handlers ask for a refresh in quick succession; the debounce joins them into fewer
    // reloads.
    Debounce::call(this, &VeskDropsController::refresh, std::chrono::milliseconds(RefreshDelayMs));
}

void VeskDropsController::dropsUpdated(const Notification& notification)
{
    if (m_listType == VeskDropsListTypeCollections)
        return;
    auto* collection = qobject_cast<VeskDropsCollection*>(notification.object.value<QObject*>());
    // Ignores the collection of another list type. A notification that does not carry a collection
    // passes this test and updates the list.
    if (collection && collection->listType() != m_listType)
        return;
    QPointer<VeskDropsController> weak(this);
    onMain(this, [weak] {
        if (!weak)
            return;
        weak->updateNoSearchResultInfo();
        bool pagingStarted = false;
        // An empty collection may just mean that the first page has not come, so the next one is
        // requested. When that request starts, the fade-in is held back; otherwise the list is
        // shown as it stands.
        if (weak->drops()->count() == 0 && !FavoritesController::isFavoritesActive()) {
            weak->scheduleRefresh();
            pagingStarted = weak->m_apiController->loadMoreDrops();
        }
        if (!pagingStarted) {
            weak->scheduleRefresh();
            weak->fadeInDropsContainer();
        }
        Dispatch::afterOnMain(FailedUploadsRefreshDelayMs, [weak] {
            if (weak)
                weak->refreshFailedUploads();
        });
    });
}

void VeskDropsController::dropsUpdatedWithDrops(const Notification& notification)
{
    bool typeOk = false;
    const unsigned type = notification.userInfo.value(QStringLiteral("listType")).toUInt(&typeOk);
    // typeOk tells a missing or unreadable list type from a real 0, so such a notification is
    // dropped and not taken for a list whose type is 0.
    if (!typeOk || type != m_listType || !drops())
        return;
    const QList<VSKDropRef> listed =
        notification.userInfo.value(QStringLiteral("drops")).value<QList<VSKDropRef>>();
    const int action = notification.userInfo.value(QStringLiteral("action")).toInt();
    QPointer<VeskDropsController> weak(this);
    onMain(this, [weak, listed, action] {
        if (!weak)
            return;
        weak->updateNoSearchResultInfo();
        // With fewer drops in the collection than the notification lists, say 2 against 3, single
        // row changes are not tried and a full refresh is scheduled instead.
        if (weak->drops()->count() < listed.size()) {
            weak->scheduleRefresh();
            return;
        }
        weak->startTableViewUpdate();
        switch (action) {
        case VeskDropsUpdateActionAdded:
            weak->prependDropsToTable(listed);
            break;
        case VeskDropsUpdateActionRemoved:
            weak->removeDropsFromTable(listed);
            break;
        // A favorites change is not turned into row changes; the list is reloaded after the delay.
        case VeskDropsUpdateActionFavorited:
            weak->scheduleRefresh();
            break;
        case VeskDropsUpdateActionAppended:
            weak->appendDropsToTable(listed);
            break;
        default:
            break;
        }
        weak->endTableViewUpdate();
    });
}

// ---- Row changes and refresh

void VeskDropsController::startTableViewUpdate()
{
    m_reloading = true;
}

void VeskDropsController::endTableViewUpdate()
{
    m_reloading = false;
}

void VeskDropsController::prependDropsToTable(const QList<VSKDropRef>& added)
{
    if (added.isEmpty())
        return;
    // The model is told just how many rows to add at the top, not which drops they show.
    m_model->insertAtTop(int(added.size()));
    if (m_listType == VeskDropsListTypeDrops) {
        if (MainWindowAccess* controller = mainWindowController())
            controller->updateHeightNavigationView();
        if (m_tableView)
            m_tableView->reloadVisibleCells();
    }
}

void VeskDropsController::appendDropsToTable(const QList<VSKDropRef>& appended)
{
    if (appended.isEmpty())
        return;
    // The model takes the new rows from the collection itself; the argument serves the empty check
    // and the log line.
    m_model->appendFromCollection();
    Log::info(QStringLiteral("[drop management] Appending %1 drops").arg(appended.size()));
}

void VeskDropsController::removeDropsFromTable(const QList<VSKDropRef>& removed)
{
    // A table with fewer rows than the drops to remove is left untouched.
    if (removed.isEmpty() || m_model->rowCount() < removed.size())
        return;
    removeDropIndexesFromTable(indexesForDrops(removed));
}

void VeskDropsController::removeDropIndexesFromTable(const QList<int>& indexes)
{
    // With no rows to remove, the empty-result message is still brought up to date.
    if (indexes.isEmpty()) {
        updateNoSearchResultInfo();
        return;
    }
    // dropsUpdatedWithDrops() has already set the flag when it comes here. Remembering that leaves
    // the flag set until the outer update ends; a direct call clears it itself.
    const bool wasReloading = m_reloading;
    startTableViewUpdate();
    QStringList rows;
    for (const int row : indexes)
        rows.append(QString::number(row));
    Log::info(QStringLiteral("[drop management] Removing dropIndexes=(%1) drop.count %2")
                  .arg(rows.join(QLatin1String(", ")))
                  .arg(drops() ? drops()->count() : 0));
    m_model->removeRows(indexes);
    if (!wasReloading)
        endTableViewUpdate();
}

void VeskDropsController::refreshForProgressUpdate(const QVariant&)
{
    scheduleRefresh();
}

// Reloads the rows and then restores the selection. The drops selected before are looked up in the
// new rows; if none is left, a row near the old place is chosen, and with no earlier selection the
// first row. While collections are active, the rows found are recorded but not selected in the
// table.
void VeskDropsController::refresh()
{
    startTableViewUpdate();
    m_model->reload();
    if (m_tableView)
        m_tableView->reloadVisibleCells();
    endTableViewUpdate();

    const QList<int> present = indexesForDrops(m_selectedDrops);
    QList<int> chosen = present;
    if (!CollectionsController::isCollectionsActive()) {
        const int rowCount = m_model->rowCount();
        if (m_selectedDrops.isEmpty()) {
            chosen = {0};
            if (m_tableView && rowCount > 0)
                m_tableView->scrollToTop();
        } else if (present.isEmpty()) {
            const int last = m_selectedIndexes.isEmpty() ? 0 : m_selectedIndexes.last();
            // This is where the row after the old selection lands once the selected rows are gone.
            // With rows 4, 5 and 6 removed, 6 - 3 + 1 gives 4, the former row 7. If just 3 rows
            // remain, the last one, 2, is taken.
            const int row = last - int(m_selectedIndexes.size()) + 1;
            chosen = {row < rowCount ? row : rowCount - 1};
        }
        // Drops rows that do not exist. In an empty table the choices above give 0 or -1, and both
        // are removed here, which leaves no selection.
        QList<int> existing;
        for (const int row : std::as_const(chosen)) {
            if (row >= 0 && row < rowCount)
                existing.append(row);
        }
        chosen = existing;
        selectRows(chosen);
    }
    setSelectedIndexes(chosen);
    // The drops are stored beside the indexes because the next refresh looks for them by drop,
    // wherever their rows have moved.
    m_selectedDrops = dropsForIndexes(m_selectedIndexes);
    updateNoSearchResultInfo();
}

// Clears both forms of the selection together, since refresh() reads both. Outside collections,
// the next refresh then selects the first row, if there is one.
void VeskDropsController::clearSelection()
{
    m_selectedIndexes.clear();
    m_selectedDrops.clear();
}
