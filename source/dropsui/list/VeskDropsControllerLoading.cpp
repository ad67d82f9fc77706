// Loading the drops list: the view, the first load with its spinner, the empty
// texts, paging, and the failed uploads offered for retry or removal.

#include "dropsui/list/VeskDropsController.h"

#include "dropsui/client/CollectionsController.h"
#include "dropsui/client/DropsController.h"
#include "dropsui/client/FavoritesController.h"
#include "dropsui/client/VeskDropsCollection.h"
#include "dropsui/client/VeskShareServicesManager.h"
#include "dropsui/list/VeskDropCellView.h"
#include "dropsui/list/VeskDropsListModel.h"
#include "dropsui/list/VeskDropsLoadingIndicator.h"
#include "dropsui/list/VeskDropsRecordingState.h"
#include "dropsui/list/VeskDropsTableView.h"
#include "foundation/DateFormatting.h"
#include "foundation/Debounce.h"
#include "foundation/VeskPath.h"
#include "foundation/ui/style/AssetColors.h"
#include "foundation/ui/style/WidgetAlpha.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "foundation/ui/windows/KivraAlert.h"
#include "foundation/ui/windows/MainWindowAccess.h"
#include "notifications/VeskNotification.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "service/VSKAPIv5.h"
#include "service/VSKError.h"
#include "service/VeskAccountController.h"
#include "upload/UploadURLChecks.h"
#include "upload/VeskChooseFromDiskController.h"
#include "upload/VeskPasteboardController.h"
#include "upload/VeskUpload.h"
#include "upload/VeskUploadController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QVariantAnimation>

#include <cmath>

namespace {
// Halves go away from zero, so 12.5 gives 13 and -12.5 gives -13. Negative input occurs when a
// view is smaller than the indicator centred in it.
int roundHalfAway(double value)
{
    return int(std::round(value));
}
} // namespace

// ---- View set-up

void VeskDropsController::setUpView()
{
    m_emptyBackground = new QWidget(this);
    m_emptyBackground->setObjectName(QStringLiteral("emptyBackground"));

    m_dropsContainerView = new QWidget(this);
    m_dropsContainerView->setObjectName(QStringLiteral("dropsContainerView"));

    m_tableView = new VeskDropsTableView(m_dropsContainerView);
    m_tableView->setModel(m_model);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Per-pixel mode makes the vertical scroll bar count in pixels; scrollViewDidScroll compares
    // its values with PagingDistance and would measure rows in per-item mode.
    m_tableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_tableView->setAutoFillBackground(false);
    // Neither the table nor its viewport paints a background, so the empty text on
    // m_emptyBackground, which lies beneath the table, stays readable through it.
    m_tableView->viewport()->setAutoFillBackground(false);
    m_tableView->setCellDelegate(this);
    m_tableView->setContextMenuDelegate(this);
    m_tableView->setCellConfigurator([this](VeskDropCellView* cell, int row) {
        Q_UNUSED(cell);
        Q_UNUSED(row);
    });
    m_tableView->setAccessibleName(m_listType == VeskDropsListTypeDrops ? QStringLiteral("tableViewDrops")
                                   : m_listType == VeskDropsListTypeFavorites
                                       ? QStringLiteral("tableViewFavorites")
                                       : QString());
    // setModel gives the view a new selection model, so this connection has to come after it.
    // Setting another model later would leave the slot tied to the old selection model.
    connect(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableViewSelectionDidChange(); });
    connect(m_tableView->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { scrollViewDidScroll(); });

    // Parented to the controller rather than to a container, so hiding m_dropsContainerView does
    // not hide the spinner. Its geometry is therefore in controller coordinates.
    m_loadingIndicator = new VeskDropsLoadingIndicator(this);
    m_loadingIndicator->hide();

    m_emptyResultsTextColor = AssetColors::colorNamed(QStringLiteral("darkColor"));
    m_emptyResultsTextField = new QLabel(m_emptyBackground);
    m_emptyResultsTextField->setObjectName(QStringLiteral("emptyResultsTextField"));
    m_emptyResultsTextField->setAlignment(Qt::AlignCenter);
    m_emptyResultsTextField->setWordWrap(true);
    QFont font(Zovodazarize::defaultMediumFontName());
    font.setPixelSize(16);
    m_emptyResultsTextField->setFont(font);
    WidgetAlpha::setAlpha(m_emptyResultsTextField, 0.8);
    m_emptyResultsTextField->hide();

    m_shareServicesManager = new VeskShareServicesManager(this);
    m_shareServicesManager->setDelegate(this);
    m_contextShareMenu = m_shareServicesManager->prepareSharingServicesForInternalUse(true, this);

    // Puts the list above its siblings created here; the spinner, made after the container, ends
    // up beneath it until showLoadingIndicatorInView raises it again.
    m_dropsContainerView->raise();
    layoutEmptyState();
    awakeFromNib();
}

// Second half of the set-up, run at the end of setUpView because it uses the table and the model.
// m_awake lets it take effect once; further calls return without reloading the model.
void VeskDropsController::awakeFromNib()
{
    if (m_awake)
        return;
    m_awake = true;
    m_model->setAcceptedMimeTypes(VeskPasteboardController::acceptablePasteboardTypes());
    m_tableView->setDragEnabled(true);
    m_tableView->setAcceptDrops(true);
    m_tableView->setDropIndicatorShown(false);
    m_tableView->setDragDropMode(QAbstractItemView::DragDrop);
    if (m_contextMenu)
        m_tableView->setMenu(m_contextMenu);
    setUpMenusAndKeys();
    m_model->reload();
}

// Fits both containers and the table to the controller and centres the empty text in a box 50 high
// with 50 free on either side. At a width of 300 the box is 200 wide and starts at x 50; below a
// width of 100 the subtraction would go negative, so it stops at 0.
void VeskDropsController::layoutEmptyState()
{
    const QRect bounds = rect();
    m_emptyBackground->setGeometry(bounds);
    m_dropsContainerView->setGeometry(bounds);
    m_tableView->setGeometry(m_dropsContainerView->rect());
    const int width = qMax(0, bounds.width() - 100);
    m_emptyResultsTextField->setGeometry((bounds.width() - width) / 2, (bounds.height() - 50) / 2, width, 50);
    // Only a spinner at full opacity is centred anew. Once the closing animation has lowered the
    // opacity, that animation owns the geometry, and moving the spinner here would fight with it.
    if (!m_loadingIndicator->isHidden() && m_loadingIndicator->isAnimating() &&
        m_loadingIndicator->opacity() == 1)
        showLoadingIndicatorInView(m_emptyBackground);
}

void VeskDropsController::resizeEvent(QResizeEvent* event)
{
    VeskViewController::resizeEvent(event);
    layoutEmptyState();
}

// Qt can deliver several show events over the life of the widget, so both steps must bear
// repetition: loadDataIfNeeded asks isInitiallyFetched before it starts a fetch.
void VeskDropsController::showEvent(QShowEvent* event)
{
    VeskViewController::showEvent(event);
    viewWillAppear();
    viewDidAppear();
}

// ---- Appearing

void VeskDropsController::viewWillAppear()
{
    loadDataIfNeeded();
}

void VeskDropsController::viewDidAppear()
{
    focusTableView();
}

void VeskDropsController::focusTableView()
{
    if (m_tableView)
        m_tableView->setFocus(Qt::OtherFocusReason);
}

void VeskDropsController::popoverDidShow()
{
    scheduleRefresh();
}

// Favorites either have their data and only update the empty text, or hide the text, fetch and
// start the spinner. Drops update the empty text in both cases and fetch only if that has not
// happened yet. Other list types load nothing here.
void VeskDropsController::loadDataIfNeeded()
{
    switch (m_listType) {
    case VeskDropsListTypeFavorites:
        if (m_apiController->isInitiallyFetched()) {
            updateNoSearchResultInfo();
        } else {
            m_emptyResultsTextField->hide();
            m_apiController->fetchDropsWithDelegate(this);
            // Called directly so that the spinner appears with the request; if the start is also
            // reported by the fetcher, the second call returns early because the indicator is no
            // longer hidden.
            apiControllerDidStartFetchingWithType(VeskDropsListTypeFavorites);
        }
        break;
    case VeskDropsListTypeDrops:
        // The navigation height is brought up to date first, since updateNoSearchResultInfo reads
        // it to decide whether the empty text may show.
        if (MainWindowAccess* controller = mainWindowController())
            controller->updateHeightNavigationView();
        updateNoSearchResultInfo();
        if (!m_apiController->isInitiallyFetched())
            m_apiController->fetchDrops();
        break;
    default:
        break;
    }
}

// ---- Loading indicator

void VeskDropsController::apiControllerDidStartFetchingWithType(VeskListType type)
{
    // The spinner is for a list with nothing to show. With rows present, or with the indicator
    // already up, a fetch leaves the view as it is.
    if (!drops() || drops()->count() > 0 || !m_loadingIndicator->isHidden())
        return;
    if (type == VeskDropsListTypeDrops) {
        // Alpha 0 together with hidden is the state from which fadeInDropsContainer runs its fade.
        WidgetAlpha::setAlpha(m_dropsContainerView, 0);
        m_dropsContainerView->hide();
    }
    // The closing animation leaves the opacity at 0, so it has to be restored before the spinner
    // is shown again.
    m_loadingIndicator->setOpacity(1);
    showLoadingIndicatorInView(m_emptyBackground);
}

// Centres the indicator over the given view, which must be a descendant of this controller because
// mapTo converts only to an ancestor. For an indicator 32 wide in a view 301 wide, the offset is
// 134.5, rounded to 135.
void VeskDropsController::showLoadingIndicatorInView(QWidget* view)
{
    const QSize size(VeskDropsLoadingIndicator::Size, VeskDropsLoadingIndicator::Size);
    const QPoint origin = view->mapTo(this, QPoint(roundHalfAway((view->width() - size.width()) * 0.5),
                                                   roundHalfAway((view->height() - size.height()) * 0.5)));
    m_loadingIndicator->setGeometry(QRect(origin, size));
    m_loadingIndicator->startAnimation();
    m_loadingIndicator->show();
    m_loadingIndicator->raise();
}

// Shrinks the spinner to a quarter of its size around its centre while fading it out. The offset
// of 0.375 on each side plus 0.25 for the size adds up to 1: a spinner 40 wide at x 100 ends 10
// wide at x 115, still centred on 120. No start values are set, so both animations begin at the
// current geometry and opacity.
void VeskDropsController::apiControllerDidFinishFetchingWithType(VeskListType)
{
    if (m_loadingIndicator->isHidden())
        return;
    const QRect before = m_loadingIndicator->geometry();
    const QRect shrunk(before.x() + roundHalfAway(0.375 * before.width()),
                       before.y() + roundHalfAway(0.375 * before.height()),
                       roundHalfAway(0.25 * before.width()), roundHalfAway(0.25 * before.height()));
    auto* group = new QParallelAnimationGroup(this);
    auto* frame = new QPropertyAnimation(m_loadingIndicator, "geometry", group);
    frame->setDuration(SpinnerShrinkMs);
    frame->setEasingCurve(QEasingCurve::InQuad);
    frame->setEndValue(shrunk);
    auto* fade = new QPropertyAnimation(m_loadingIndicator, "opacity", group);
    fade->setDuration(SpinnerShrinkMs);
    fade->setEasingCurve(QEasingCurve::InQuad);
    fade->setEndValue(0.0);
    group->addAnimation(frame);
    group->addAnimation(fade);
    // The full-size geometry is put back only after hiding, so the spinner does not flash at its
    // old size. The empty text waits until now, and stays away if another fetch is under way by
    // then.
    connect(group, &QAbstractAnimation::finished, this, [this, before] {
        m_loadingIndicator->stopAnimation();
        m_loadingIndicator->hide();
        m_loadingIndicator->setGeometry(before);
        if (!m_apiController || !m_apiController->getFetching())
            updateNoSearchResultInfo();
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// A container already shown with some alpha is left alone, so repeated calls do not throw a fade
// in progress back to 0. Alpha goes to 0 before show, otherwise the list could appear opaque for a
// moment before the fade.
void VeskDropsController::fadeInDropsContainer()
{
    if (WidgetAlpha::alpha(m_dropsContainerView) > 0 && !m_dropsContainerView->isHidden())
        return;
    WidgetAlpha::setAlpha(m_dropsContainerView, 0);
    m_dropsContainerView->show();
    auto* fade = new QVariantAnimation(this);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(FadeInMs);
    fade->setEasingCurve(QEasingCurve::OutQuad);
    connect(fade, &QVariantAnimation::valueChanged, this,
            // Opaque at the end, the list drops its opacity effect: under an
            // effect it would be drawn through it on every repaint.
            [this](const QVariant& value) {
                WidgetAlpha::setAlphaDroppingEffectWhenOpaque(m_dropsContainerView, value.toReal());
            });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- Errors and alerts of the fetcher

void VeskDropsController::fetchingDropsError(const VSKError& error, VeskListType)
{
    // An authentication error asks the main window to sign the user in, and is logged like the
    // others.
    if (error.isAuthenticationError()) {
        if (MainWindowAccess* controller = mainWindowController())
            controller->authenticateUser();
    }
    Log::error(QStringLiteral("[drop management] Error fetching drops: %1").arg(error.description()));
}

// Takes over the alert and shows it as a sheet on the main window, or on this widget's own window
// if there is none. A null alert is ignored.
void VeskDropsController::showAlert(std::unique_ptr<KivraAlert> alert)
{
    if (!alert)
        return;
    KivraAlert* shown = alert.release();
    // From here the alert has neither a unique_ptr nor a Qt parent, so its deletion rests on the
    // deleteLater in the closing handler.
    shown->setParent(nullptr);
    QPointer<VeskDropsApiClientController> fetcher(m_apiController);
    MainWindowAccess* controller = mainWindowController();
    QWidget* host = controller && controller->window() ? controller->window() : window();
    // The fetcher may be gone by the time the sheet closes, hence the QPointer. It is told to let
    // go of the alert before the alert is scheduled for deletion.
    shown->beginSheetModalForWindow(host, [shown, fetcher](int) {
        if (fetcher)
            fetcher->setEmptyNameAlert(nullptr);
        shown->deleteLater();
    });
}

// ---- Empty state

void VeskDropsController::updateNoSearchResultInfo()
{
    m_emptyResultsTextField->setText(QString());
    m_emptyResultsTextField->hide();
    if (!drops() || drops()->count() > 0)
        return;
    if (m_listType == VeskDropsListTypeFavorites) {
        const bool fetching = m_apiController->getFetching();
        if (!fetching)
            updateFavoritesEmptyResults();
        m_emptyResultsTextField->setVisible(!fetching);
        return;
    }
    m_emptyResultsTextField->setText(EmptyDropsText);
    MainWindowAccess* controller = mainWindowController();
    const bool collapsed = controller && controller->heightNavigationView() == 0;
    m_emptyResultsTextField->setVisible(!collapsed && !m_recordingView);
}

QColor VeskDropsController::textColorForEmptyResults() const
{
    return Zovodazarize::isDarkMode() ? QColor(Qt::white) : m_emptyResultsTextColor;
}

// The colour is worked out on each call, so a switch between light and dark mode takes effect with
// the next update of the text. Rich text is required for the inline star image.
void VeskDropsController::updateFavoritesEmptyResults()
{
    const QColor color = textColorForEmptyResults();
    QPalette palette = m_emptyResultsTextField->palette();
    palette.setColor(QPalette::WindowText, color);
    m_emptyResultsTextField->setPalette(palette);
    m_emptyResultsTextField->setTextFormat(Qt::RichText);
    m_emptyResultsTextField->setText(QStringLiteral(
        "Click the <img src=\":/drops/list/images/star_empty.svg\" width=\"14\" height=\"14\"> "
        "next to your file to favorite them for fast access!"));
}

// ---- Paging

void VeskDropsController::scrollViewDidScroll()
{
    if (!m_tableView || !drops() || drops()->count() == 0 || CollectionsController::isCollectionsActive())
        return;
    const QScrollBar* bar = m_tableView->verticalScrollBar();
    const int documentHeight = bar->maximum() + bar->pageStep();
    const int visibleHeight = bar->pageStep();
    const int rest = documentHeight - visibleHeight - bar->value();
    if (rest < PagingDistance)
        m_apiController->loadMoreDrops();
}

void VeskDropsController::orvaneWindowDidAppear(const Notification&)
{
    if (m_listType == VeskDropsListTypeCollections || !VeskAccountController::hasValidAccount())
        return;
    if (m_listType == VeskDropsListTypeDrops) {
        VSKAPIv5& api = VSKAPIv5::shared();
        // A list shorter than one page although the service has more is incomplete, so it is
        // fetched again from page 0. With 20 per page, 12 drops and more available, this applies,
        // unless a recording or a fetch is running.
        if (!VeskDropsRecordingState::isRecording() && drops()->count() < api.dropsPerPage() &&
            api.hasMoreDrops() && !m_apiController->getFetching()) {
            api.setPageForDrops(0);
            api.setHasMoreDrops(true);
            m_apiController->fetchDropsWithDelegate(this);
        }
        // Rows are looked up from the selected drops, since a drop's row can change while the drop
        // stays the same.
        selectRows(indexesForDrops(m_selectedDrops));
    }
    QPointer<VeskDropsController> weak(this);
    // Restores the row selection once more after a delay and opens the action view on the first
    // selected row. The controller may be destroyed in the meantime, and the row may have no cell,
    // so both are checked.
    Dispatch::afterOnMain(500, [weak] {
        if (!weak || weak->m_selectedIndexes.isEmpty())
            return;
        weak->selectRows(weak->m_selectedIndexes);
        if (VeskDropCellView* cell = weak->cellForRow(weak->m_selectedIndexes.first()))
            cell->showActionView();
    });
}

void VeskDropsController::computerDidWake()
{
    if (m_listType == VeskDropsListTypeCollections || !m_apiController)
        return;
    m_apiController->fetchDropsWithDelegate(this);
}

// ---- Failed uploads

void VeskDropsController::refreshFailedUploads()
{
    if (m_listType != VeskDropsListTypeDrops)
        return;
    DropsController::shared().refreshFailedUploads();
    if (scanForFailedUploads())
        refresh();
}

// Every scan of the drops list posts one of two notifications, so an offer to retry is withdrawn
// as soon as no failed upload is left waiting. Other list types return false and post nothing.
bool VeskDropsController::scanForFailedUploads()
{
    if (m_listType != VeskDropsListTypeDrops)
        return false;
    bool found = false;
    // One being retried is not failed (yet again).
    for (const VSKDropRef& drop : drops()->drops())
        found = found || (drop->isFailedUpload() && !drop->uploading());
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The retry method is named here as text, so the compiler will not notice if
    // retryAllFailedUploads is renamed.
    if (found)
        center.post(FailedUploadsAvailableNotification, QVariant::fromValue(static_cast<QObject*>(this)),
                    {{QStringLiteral("selector"), QStringLiteral("retryAllFailedUploads")},
                     {QStringLiteral("title"), RetryAllFailedUploadsTitle}});
    else
        center.post(FailedUploadsDismissedNotification);
    return found;
}

namespace {
// Gives a failed upload without identifier the name of its own folder in the
// failed-uploads folder, or a new one.
void pointAtCacheFile(const VSKDropRef& drop)
{
    const QUrl cacheFile = drop->prepareCacheURL();
    if (!cacheFile.isEmpty())
        drop->setLocalURL(cacheFile);
}

// The local URL is set before the check, because the identifier is read from its path: for a file
// in a folder named abc inside the failed-uploads folder, the uuid becomes abc. After a new uuid
// is set, the cache file is asked for again. A drop that already has a uuid keeps it.
void ensureFailedUploadIdentity(const VSKDropRef& drop)
{
    pointAtCacheFile(drop);
    if (!drop->uuid().isEmpty())
        return;
    const QUrl local = drop->localURL();
    if (UploadURLChecks::isFailedUUID(local))
        drop->setUuid(QFileInfo(local.toLocalFile()).dir().dirName());
    else
        drop->setUuid(VSKAPIv5::generateUUID());
    pointAtCacheFile(drop);
}
} // namespace

void VeskDropsController::retryAllFailedUploads()
{
    if (m_listType != VeskDropsListTypeDrops)
        return;
    bool found = false;
    for (const VSKDropRef& drop : drops()->drops()) {
        if (!drop->isFailedUpload())
            continue;
        found = true;
        // Must precede the upload, which takes both the local URL and the uuid from the drop.
        ensureFailedUploadIdentity(drop);
        createDropWithFile(drop->localURL(), drop->uuid());
    }
    if (found) {
        VeskNotification::notifyWithTitle(QStringLiteral("Attempting to upload..."),
                                          QStringLiteral("Uploading all failed items in your list..."));
    } else {
        NotificationCenter::defaultCenter().post(FailedUploadsDismissedNotification);
        VeskNotification::notifyWithTitle(
            QStringLiteral("No failed uploads found..."),
            QStringLiteral("Additional files that aren't yet items may be in your failed uploads folder."));
    }
}

// Builds an upload from the file alone: the name comes from the URL, and the MIME type found for
// it selects the action type. The uuid passed in ties the upload to the drop being retried.
void VeskDropsController::createDropWithFile(const QUrl& fileURL, const QString& uuid)
{
    const VeskUploadRef upload = VeskUpload::uploadForFile(fileURL);
    upload->setFilename(fileURL.fileName());
    const QString mimeType = VeskChooseFromDiskController::urlToMIME(fileURL);
    upload->setMimeType(mimeType);
    upload->setUploadActionType(VeskChooseFromDiskController::actionTypeFromMimeType(mimeType));
    upload->setUuid(uuid);
    QPointer<VeskDropsController> weak(this);
    VeskUploadController::sharedController().createDropWithUpload(
        upload, [weak](VSKDropRef drop, std::optional<VSKError> error) {
            // The result is handled on the main thread because it touches the list, and the
            // controller is checked there, just before use. The row is refreshed on success and
            // failure alike; an error also starts a new scan, which offers the retry again.
            Dispatch::onMainThread([weak, drop, error] {
                if (!weak)
                    return;
                weak->refreshRowForDrop(drop);
                if (error)
                    weak->refreshFailedUploads();
            });
        });
}

void VeskDropsController::createDropWithFileAndUUID(const QUrl& file, const QString& uuid)
{
    createDropWithFile(file, uuid);
}

void VeskDropsController::removeAllFailedUploads()
{
    if (!drops())
        return;
    // Only files the failed-uploads folder holds are deleted: a failed upload
    // can point at the user's own file, which stays.
    const QString failedFolder = QFileInfo(VeskPath::failedUploadsDirectory()).canonicalFilePath();
    for (const VSKDropRef& drop : drops()->drops()) {
        if (!drop->isFailedUpload())
            continue;
        const QUrl local = drop->localURL();
        const QString canonical =
            local.isLocalFile() ? QFileInfo(local.toLocalFile()).canonicalFilePath() : QString();
        // An empty folder path would reduce the prefix to a single slash and match every absolute
        // path, so it is ruled out first. The slash after the folder name keeps a sibling such as
        // failed-old from matching failed. Canonical paths resolve links, so a link inside the
        // folder to a file elsewhere does not match either.
        if (!failedFolder.isEmpty() && !canonical.isEmpty() &&
            canonical.startsWith(failedFolder + QLatin1Char('/')))
            QFile::remove(canonical);
        else if (!canonical.isEmpty())
            Log::info(
                QStringLiteral("[drop management] failed upload outside the failed-uploads folder kept: %1")
                    .arg(canonical));
        // The drop leaves the list whether its file was deleted, kept or already missing. A
        // missing file has an empty canonical path and is neither deleted nor logged.
        drops()->removeDrop(drop);
    }
    QPointer<VeskDropsController> weak(this);
    Dispatch::onMainThread([weak] {
        if (weak)
            weak->refresh();
    });
}
