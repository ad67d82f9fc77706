/*
 * Connects one editor window with its viewer, document, menus, toolbar and overlays. instantiate
 * sets these up in a fixed order, after which setDrop and setDocument bring in the content.
 * Notifications about uploads, trims and deletions are first matched against m_drop and then lock,
 * unlock, hide or close the window. Work on widgets goes through onMainThread with a guarded
 * pointer, since it may run after the controller has gone. Locks are counted, and the save button
 * follows them through setAnnotationStatus.
 */
#include "annotate/editor/AnnotateWindowController.h"

#include "annotate/canvas/AnnotateCanvasView.h"
#include "annotate/canvas/AnnotateContentDraggingView.h"
#include "annotate/canvas/AnnotationCanvasViewController.h"
#include "annotate/canvas/AnnotationTool.h"
#include "annotate/canvas/Document.h"
#include "annotate/canvas/UndoManager.h"
#include "annotate/controls/ColorPickerButton.h"
#include "annotate/controls/EmojiPalette.h"
#include "annotate/controls/VSKAnnotationToolPicker.h"
#include "annotate/editor/VeskAnnotateManager.h"
#include "annotate/editor/VeskAnnotateWindow.h"
#include "annotate/graphics/Crop.h"
#include "foundation/KivraNotificationNames.h"
#include "foundation/VeskPath.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/controls/VSKSegmentedControl.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "foundation/ui/windows/WindowAdditions.h"
#include "mainwindow/OverlayView.h"
#include "mainwindow/OverlayViewController.h"
#include "mainwindow/ViewerContentViewController.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "service/VeskPusherClient.h"
#include "service/ui/VeskUpgradeWindow.h"
#include "upload/UploadRefusal.h"
#include "video/VideoEdit.h"

#include <QApplication>
#include <QBoxLayout>
#include <QColorDialog>
#include <QDialog>
#include <QFontDialog>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <algorithm>

namespace {

const QString kLastToolSelected = QStringLiteral("lastToolSelected");

// Runs f on the main thread: at once when already there, else queued.
template <typename F> void onMainThread(QObject* context, F&& f)
{
    // On the main thread f has finished when this returns, so callers there can rely on the order
    // of their statements; from another thread they cannot. A queued f is dropped if the context
    // is destroyed first.
    if (QThread::currentThread() == qApp->thread())
        f();
    else
        QMetaObject::invokeMethod(context, std::forward<F>(f), Qt::QueuedConnection);
}

// The 0.3 black that dims the window's content while it is locked.
class DimmingView : public QWidget
{
public:
    explicit DimmingView(QWidget* parent) : QWidget(parent)
    {
        // Without a background of its own, the widget lets the content below show through the
        // translucent fill.
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName(QStringLiteral("annotateLockDimming"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.3));
    }
};

VSKDropRef dropFromNotification(const Notification& notification)
{
    // A notification without a drop gives an empty reference, which notificationConcernsDrop
    // rejects.
    return notification.object.value<VSKDropRef>();
}

} // namespace

AnnotateWindowController::AnnotateWindowController(QWidget* window) : AnnotateWindowCore(window)
{
    // eventFilter needs the window's resize events to keep the lock's dimming over the whole
    // window.
    if (window)
        window->installEventFilter(this);
}

AnnotateWindowController::~AnnotateWindowController()
{
    // The observers capture a bare this, so none may remain registered once the controller is
    // gone.
    NotificationCenter::defaultCenter().removeObserver(this);
}

AnnotateWindowController* AnnotateWindowController::instantiate()
{
    auto* window = new VeskAnnotateWindow;
    auto* controller = new AnnotateWindowController(window);
    // The menu bar comes before the viewer, and the viewer before windowDidLoad, which adds the
    // toolbar, the overlay controller and the observers.
    controller->windowWillLoad();
    auto* viewer = new ViewerContentViewController(window);
    controller->setContentViewController(viewer);
    controller->windowDidLoad();
    return controller;
}

VeskAnnotateWindow* AnnotateWindowController::annotateWindow() const
{
    // Null for a missing window or one of another class, so callers check the result before
    // closing or ordering it.
    return qobject_cast<VeskAnnotateWindow*>(window());
}

void AnnotateWindowController::setContentViewController(ViewerContentViewController* viewer)
{
    m_viewer = viewer;
    if (auto* mainWindow = qobject_cast<QMainWindow*>(window()); mainWindow && viewer)
        mainWindow->setCentralWidget(viewer);
    // A press on the viewer's "Drag" that drops nowhere (a click, or a drag let
    // go over nothing) brings up the drag notice: a panel to drag the picture
    // from, saying what to do with it.
    auto* handle =
        viewer ? viewer->findChild<AnnotateContentDraggingView*>(QStringLiteral("draggingView")) : nullptr;
    if (!handle)
        return;
    // The overlay controller is made later, in windowDidLoad, so it is looked up when a drag ends
    // and not captured here.
    connect(handle, &AnnotateContentDraggingView::dragEnded, this, [this](Qt::DropAction action) {
        if (action == Qt::IgnoreAction && m_overlayViewController && m_viewer)
            m_overlayViewController->showDragOverlay(window(), m_viewer);
    });
}

QStringList AnnotateWindowController::toolbarDefaultItemIdentifiers()
{
    // The flexible space pushes the entries after it to the far end of the toolbar.
    return {QStringLiteral("tools_group"), QStringLiteral("emojiTool"), QStringLiteral("separator"),
            QStringLiteral("color"),       QStringLiteral("size"),      QStringLiteral("resizeTool"),
            FlexibleSpaceIdentifier,       QStringLiteral("do"),        QStringLiteral("save"),
            QStringLiteral("share"),       QStringLiteral("more")};
}

QStringList AnnotateWindowController::toolbarAllowedItemIdentifiers()
{
    // Nothing beyond the default set is allowed, so an item added there is allowed without further
    // change.
    return toolbarDefaultItemIdentifiers();
}

// ---- Loading

void AnnotateWindowController::windowWillLoad()
{
    // Each window has its own menu bar, wired to this controller as it is made.
    buildMenuBar();
}

void AnnotateWindowController::windowDidLoad()
{
    QWidget* w = window();
    if (!w)
        return;
    w->setWindowTitle(QString());
    w->setMinimumSize(MinimumWidth, MinimumHeight);
    w->setMouseTracking(true);
    buildToolbar();
    // The base version is called by name: the override here would also refresh the controls and
    // post a change.
    AnnotateWindowCore::setSelectionIndexes({});
    setOverlayViewController(new OverlayViewController(this));
    registerObservers();
    // The counterpart is in windowWillClose, which may hide the icon again with the last document.
    Zovodazarize::setDockIconHidden(false);
    if (m_moreMenuToolbarItem)
        m_moreMenuToolbarItem->setEnabled(true);
    m_oldWindowSize = QRectF();
}

void AnnotateWindowController::synchronizeWindowTitleWithDocumentName()
{
    // The title is kept blank, as set at loading, instead of taking the document's name.
    if (window())
        window()->setWindowTitle(QString());
}

void AnnotateWindowController::registerObservers()
{
    // Each registration names this as its owner, which is what lets the destructor remove them all
    // in one call. Sign-out and a required login concern every window, so those two skip the drop
    // comparison that the other handlers make.
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(
        VeskPusherClient::DropDeletedNotification,
        [this](const Notification& n) { conditionalWindowClose(n); }, this);
    center.addObserver(
        KivraNotificationNames::AccountDidSignOut, [this](const Notification&) { forceCloseWindow(); }, this);
    center.addObserver(
        KivraNotificationNames::AccountAuthenticationRequired,
        [this](const Notification&) { authenticationRequired(); }, this);
    center.addObserver(
        VideoEdit::UserMadeEdit(), [this](const Notification& n) { onVideoEditMade(n); }, this);
    center.addObserver(
        VideoEdit::UserRequestedTrimCut(), [this](const Notification& n) { lockUIForProcessing(n); }, this);
    center.addObserver(
        VideoEdit::TrimCutCompleted(), [this](const Notification& n) { conditionalUnlockUI(n); }, this);
    center.addObserver(
        VideoEdit::VideoEditUploadBegan(), [this](const Notification& n) { onVideoEditUploadBegan(n); },
        this);
    center.addObserver(
        VideoEdit::VideoEditUploadFinished(), [this](const Notification& n) { onVideoEditUploadFinished(n); },
        this);
    center.addObserver(
        VeskPusherClient::DropCreatedNotification, [this](const Notification& n) { pusherDidCreateDrop(n); },
        this);
}

// ---- Drop and document

void AnnotateWindowController::setDrop(const VSKDropRef& drop)
{
    // Stored at once on the calling thread, so later calls see the new drop even if the work on
    // the widgets is still queued.
    m_drop = drop;
    QPointer<AnnotateWindowController> self(this);
    onMainThread(this, [self, drop] {
        if (!self)
            return;
        // The viewer gets the drop first, because the test below asks it for the canvas.
        if (self->m_viewer)
            self->m_viewer->setDrop(drop);
        // Drawing needs the canvas: a picture no decoder reads shows the placeholder.
        const bool annotatable = drop && (drop->isImage() || drop->isFromAnnotate()) && self->m_viewer &&
                                 self->m_viewer->canvasViewController();
        if (annotatable && self->m_viewer) {
            // Both delegates are set before the tools, so the viewer can already report here when
            // the stored tool is selected.
            self->m_viewer->setDelegate(self);
            self->m_viewer->setSaveDelegate(self);
            self->configureAnnotationTools();
        }
        // Run for every drop, so changing from a picture to one that cannot be annotated takes the
        // tools away again.
        self->setToolsMenuVisible(annotatable);
        self->setDrawingItemsEnabled(annotatable);
        if (drop && drop->isVideo() && self->window())
            self->window()->setMinimumSize(VideoMinimumWidth, VideoMinimumHeight);
    });
}

void AnnotateWindowController::configureAnnotationTools()
{
    // One picker per window: a later drop keeps the existing one, including its choice about the
    // crop tool.
    if (annotationToolPicker() || !m_viewer)
        return;
    // A column: the left tool bar is far narrower than a row of the tools.
    auto* picker = new VSKAnnotationToolPicker(VSKSegmentedControl::Vertical);
    // Set before the picker is placed: it builds its segments when placed.
    picker->setHideCropTool(m_drop && m_drop->isGif());
    setAnnotationToolPicker(picker);
    QWidget* toolBarView = m_viewer->leftToolBarContentView();
    // Without a left tool bar the picker becomes a direct child of the window, with no scrolling
    // column.
    if (!toolBarView) {
        picker->setParent(window());
    } else {
        auto* layout = qobject_cast<QBoxLayout*>(toolBarView->layout());
        if (!layout) {
            layout = new QVBoxLayout(toolBarView);
            layout->setContentsMargins(0, 8, 0, 8);
        }
        // The column scrolls when the window is lower than its tools: the last
        // ones (colour, line width, text size) stay within reach at the
        // window's minimum height. With room to spare it is centred as before.
        auto* scroll = new QScrollArea(toolBarView);
        scroll->setObjectName(QStringLiteral("toolColumnScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Lets the holder grow to the viewport's height; otherwise it would keep its own size and
        // the centring below would have no spare room to work with.
        scroll->setWidgetResizable(true);
        scroll->setFocusPolicy(Qt::NoFocus);
        // The selector names this one scroll area, so the rule does not reach the tools inside it.
        scroll->setStyleSheet(QStringLiteral("QScrollArea#toolColumnScroll { background: transparent; }"));
        scroll->viewport()->setAutoFillBackground(false);
        // Made without a parent: setWidget hands it over to the scroll area.
        auto* holder = new QWidget;
        holder->setObjectName(QStringLiteral("toolColumn"));
        holder->setAutoFillBackground(false);
        auto* centred = new QVBoxLayout(holder);
        centred->setContentsMargins(0, 0, 0, 0);
        centred->addWidget(picker, 0, Qt::AlignCenter);
        scroll->setWidget(holder);
        layout->addWidget(scroll, 1);
    }
    retagToolsMenu();
    // The toolbar's swatch shows the colour the picker's button shows.
    connect(picker->colorPickerButton(), &ColorPickerButton::colorChanged, this, [this](const QColor& color) {
        if (m_toolbarColorButton)
            m_toolbarColorButton->setColor(color);
    });
    // The signal reports only later changes, so the present colour is copied once.
    if (m_toolbarColorButton)
        m_toolbarColorButton->setColor(picker->colorPickerButton()->color());
    // The stored segment index; an index past the last segment selects nothing.
    picker->setSelectedIndex(static_cast<int>(UserDefaults::standard().integerForKey(kLastToolSelected)));
}

void AnnotateWindowController::setDocument(Document* document)
{
    // Nothing is loaded until the viewer is the window's central widget.
    if (!m_viewer || !window() || qobject_cast<QMainWindow*>(window())->centralWidget() != m_viewer)
        return;
    m_viewer->setDocument(document);
    if (document) {
        // Resized before it is centred, because centerWindow works from the frame's current size.
        WindowAdditions::resizeForContentSize(window(), m_viewer->desiredContentSize().toSize());
        centerWindow();
        if (auto* annotate = annotateWindow())
            annotate->makeKeyAndOrderFront();
    }
    AnnotateWindowCore::setDocument(document);
    // The canvas is fetched after the viewer has taken the document, so that the controller
    // follows the canvas in use.
    if (m_viewer->canvasViewController())
        setCanvasViewController(m_viewer->canvasViewController());
    if (QMenu* tools = menuWithTitle(QStringLiteral("Tools"))) {
        // For a GIF only "Crop" is disabled; for other documents, or none, every action is
        // enabled. The action is found by its visible text, so renaming it in AnnotateMenuModel
        // means changing it here too.
        const bool gif = document && document->documentType() == 1;
        for (QAction* action : tools->actions())
            action->setEnabled(action->text() != QStringLiteral("Crop") || !gif);
    }
    if (!document)
        return;
    // From here on the document reports its changes to didChangeDocument.
    document->setDelegate(this);
    // The colour control follows the selection after undo and redo.
    if (UndoManager* undo = document->undoManager()) {
        // The unique connection keeps a document that is set twice from refreshing the controls
        // twice per undo.
        connect(undo, &UndoManager::didUndo, this, &AnnotateWindowController::updateControls,
                Qt::UniqueConnection);
        connect(undo, &UndoManager::didRedo, this, &AnnotateWindowController::updateControls,
                Qt::UniqueConnection);
    }
    updateControls();
    // A document can arrive with content still to be uploaded, so the first status is asked for
    // and not assumed.
    setAnnotationStatus(shouldUploadNewContent() ? StatusChanged : StatusNothingToSave);
}

void AnnotateWindowController::setSelectionIndexes(const QList<int>& indexes)
{
    // Stored first and posted last, so listeners find both the new selection and matching
    // controls.
    storeSelectionIndexes(indexes);
    updateControls();
    postSelectionIndexesChanged();
}

bool AnnotateWindowController::isCropping() const
{
    const AnnotationCanvasViewController* canvas = canvasViewController();
    return canvas && canvas->crop();
}

OverlayViewController* AnnotateWindowController::overlayViewController() const
{
    return m_overlayViewController;
}

void AnnotateWindowController::setOverlayViewController(OverlayViewController* controller)
{
    m_overlayViewController = controller;
}

void AnnotateWindowController::centerWindow()
{
    QWidget* w = window();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!w || !screen)
        return;
    // X11 screens need not start at 0, 0: the available area's origin counts.
    const QRect available = screen->availableGeometry();
    const QSize frame = w->frameGeometry().size();
    w->move(available.x() + (available.width() - frame.width()) / 2,
            available.y() + (available.height() - frame.height()) / 2);
    w->update();
}

void AnnotateWindowController::didCreateDrop(const VSKDropRef& drop)
{
    if (m_viewer)
        m_viewer->didCreateDrop(drop);
}

// ---- Save button

void AnnotateWindowController::setAnnotationStatus(unsigned status)
{
    // Only pictures and videos have a save state; for other drops, or none, the request is ignored
    // and the stored status stays.
    if (!m_drop || (!m_drop->isImage() && !m_drop->isVideo()))
        return;
    QPointer<AnnotateWindowController> self(this);
    onMainThread(this, [self, status] {
        // setAnnotationStatus does the filtering and the change of thread, so other code should go
        // through it and not call this directly.
        if (self)
            self->applyAnnotationStatus(status);
    });
}

void AnnotateWindowController::applyAnnotationStatus(unsigned status)
{
    QPushButton* button = m_viewer ? m_viewer->saveDropButton() : nullptr;
    QFont font(Zovodazarize::defaultRegularFontName());
    font.setPointSizeF(status == StatusProcessing ? 10 : 13);
    QString title;
    double alpha = 1.0;
    switch (status) {
    // Both states look the same on the button; only the stored status tells them apart.
    case StatusNothingToSave:
    case StatusChanged:
        title = QStringLiteral("Share");
        if (QLabel* image = m_viewer ? m_viewer->saveButtonImage() : nullptr)
            image->setProperty("imageName", QStringLiteral("blue_back_icon"));
        break;
    case StatusSaving:
        title = QStringLiteral("Saving");
        alpha = 0.3;
        break;
    case StatusProcessing:
        title = QStringLiteral("Processing");
        alpha = 0.3;
        break;
    // An unknown value leaves the button and the stored status as they were.
    default:
        return;
    }
    // Kept even when there is no button, so the status does not depend on the viewer being there.
    m_annotationStatus = status;
    if (button) {
        button->setText(title);
        button->setFont(font);
        // The effect is reused: the button owns it, and setting a new one each time would delete
        // the old one. An opacity of 1.0 undoes the dimming.
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(button->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(button);
            button->setGraphicsEffect(effect);
        }
        effect->setOpacity(alpha);
    }
}

void AnnotateWindowController::didChangeDocument(unsigned changeType)
{
    Document* document = currentDocument();
    // Reports about a document without unsaved edits are dropped, so clearing the change count
    // does not bring back the changed status.
    if (!document || !document->isDocumentEdited())
        return;
    // Other kinds of change neither mark the drop as changed nor refresh undo and redo.
    if (changeType == Document::ChangeDone || changeType == Document::ChangeUndone ||
        changeType == Document::ChangeRedone) {
        setAnnotationStatus(StatusChanged);
        if (m_viewer)
            m_viewer->validateUndoAndRedo();
    }
}

// ---- Locking

void AnnotateWindowController::lockUI(bool processing)
{
    QPointer<AnnotateWindowController> self(this);
    onMainThread(this, [self, processing] {
        // Only the first lock builds the blocker. Two locks bring the count to 2; the first unlock
        // leaves 1 and the window stays locked, the second gives 0 and frees it. The count is
        // touched on the main thread only.
        if (!self || ++self->m_lockCount != 1)
            return;
        QWidget* w = self->window();
        // The lock counts even without a window, so the matching unlock still balances.
        if (!w)
            return;
        // A transparent, window-modal blocker: input to this window only stops.
        auto* blocker = new QDialog(w, Qt::FramelessWindowHint | Qt::Tool);
        blocker->setObjectName(QStringLiteral("annotateLockBlocker"));
        blocker->setAttribute(Qt::WA_TranslucentBackground);
        // Modality does the blocking, so one pixel is enough; other windows stay usable.
        blocker->setWindowModality(Qt::WindowModal);
        blocker->setFixedSize(1, 1);
        blocker->move(w->geometry().center());
        blocker->show();
        self->m_modalWindow = blocker;
        // A plain child outside any layout, raised over its siblings; eventFilter resizes it with
        // the window.
        auto* dimming = new DimmingView(w);
        dimming->setGeometry(w->rect());
        dimming->show();
        dimming->raise();
        self->m_overlayView = dimming;
        if (self->m_segmentedControl)
            self->m_segmentedControl->setEnabled(false);
        // The reason for the lock decides between "Processing" and "Saving" on the button.
        self->setAnnotationStatus(processing ? StatusProcessing : StatusSaving);
    });
}

void AnnotateWindowController::unlockUI()
{
    QPointer<AnnotateWindowController> self(this);
    onMainThread(this, [self] {
        // An unlock without a lock is ignored, so handlers may call this without knowing whether
        // the window was locked; the count never drops below zero.
        if (!self || self->m_lockCount == 0)
            return;
        if (--self->m_lockCount != 0)
            return;
        if (self->m_modalWindow) {
            // Hiding ends the modality at once, while the deletion waits for the event loop, in
            // case the dialog is still handling an event.
            self->m_modalWindow->hide();
            self->m_modalWindow->deleteLater();
        }
        self->m_modalWindow = nullptr;
        if (self->m_overlayView) {
            self->m_overlayView->hide();
            self->m_overlayView->deleteLater();
        }
        self->m_overlayView = nullptr;
        // This resets the status to nothing to save, so a caller that still has unsaved edits must
        // set StatusChanged after unlocking.
        self->setAnnotationStatus(StatusNothingToSave);
        if (self->m_segmentedControl)
            self->m_segmentedControl->setEnabled(true);
    });
}

void AnnotateWindowController::showSavingOverlay()
{
    if (m_overlayViewController)
        m_overlayViewController->showOverlayWithMessage(QStringLiteral("Saving"), QString(), QUrl(), 0,
                                                        window(), 0, false);
}

bool AnnotateWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // Matters only while a lock is shown. The event is not consumed: the base class still decides
    // its fate.
    if (watched == window() && event->type() == QEvent::Resize && m_overlayView)
        m_overlayView->setGeometry(window()->rect());
    return AnnotateWindowCore::eventFilter(watched, event);
}

// ---- Observers

bool AnnotateWindowController::notificationConcernsDrop(const Notification& notification) const
{
    const VSKDropRef drop = dropFromNotification(notification);
    // With either drop missing there is no match, so a window that has no drop yet ignores these
    // notifications.
    if (!drop || !m_drop)
        return false;
    if (drop == m_drop)
        return true;
    // Two drops that are not on the service yet have no slug: they are told
    // apart by their uuids.
    if (!drop->slug().isEmpty() || !m_drop->slug().isEmpty())
        return drop->slug() == m_drop->slug();
    // Two empty uuids must not count as equal, or unrelated drops without identity would close or
    // lock each other's windows.
    return !drop->uuid().isEmpty() && drop->uuid() == m_drop->uuid();
}

void AnnotateWindowController::conditionalWindowClose(const Notification& notification)
{
    if (notificationConcernsDrop(notification))
        forceCloseWindow();
}

void AnnotateWindowController::forceCloseWindow()
{
    QPointer<AnnotateWindowController> self(this);
    onMainThread(this, [self] {
        // Goes past the question about unsaved edits, so it is for cases where the drop is
        // deleted, the account has signed out or the save has succeeded.
        if (self && self->annotateWindow())
            self->annotateWindow()->closeWithoutAsking();
    });
}

void AnnotateWindowController::authenticationRequired()
{
    // Unlocked first, so the message does not appear over a window that is still blocked.
    unlockUI();
    VeskPath::clearCaches();
    if (m_overlayViewController)
        m_overlayViewController->showOverlayForError(std::nullopt, window());
}

void AnnotateWindowController::onVideoEditMade(const Notification& notification)
{
    if (!notificationConcernsDrop(notification))
        return;
    // The edit is counted as a change of the document, which then reads as edited like one with
    // drawing changes.
    if (Document* document = currentDocument())
        document->updateChangeCount(Document::ChangeDone);
}

void AnnotateWindowController::lockUIForProcessing(const Notification& notification)
{
    if (!notificationConcernsDrop(notification))
        return;
    // Paired with conditionalUnlockUI, which the end of the trim calls; each request needs its
    // completion or the count stays up.
    lockUI(true);
    if (m_overlayViewController)
        m_overlayViewController->showOverlayWithMessage(QStringLiteral("Processing"), QString(), QUrl(), 0,
                                                        window(), 0, false);
}

void AnnotateWindowController::conditionalUnlockUI(const Notification& notification)
{
    if (!notificationConcernsDrop(notification))
        return;
    QPointer<AnnotateWindowController> self(this);
    onMainThread(this, [self] {
        if (!self)
            return;
        // Takes down the "Processing" message that lockUIForProcessing put up, then gives back its
        // lock.
        if (self->m_overlayViewController)
            self->m_overlayViewController->hideOverlay();
        self->unlockUI();
    });
}

void AnnotateWindowController::onVideoEditUploadBegan(const Notification& notification)
{
    if (!notificationConcernsDrop(notification))
        return;
    QPointer<AnnotateWindowController> self(this);
    // Queued even on the main thread, unlike onMainThread: whoever posted the notification gets
    // control back before the window is hidden or locked.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            if (VeskPreferences::shouldCloseAnnotationWindowAfterSave()) {
                // Out of sight until the upload has ended: a failure brings
                // the window back with its edits.
                if (VeskAnnotateWindow* window = self->annotateWindow())
                    window->orderOut();
                // A hidden window takes no lock here, and the unlock at the end of the upload
                // tolerates that.
                return;
            }
            self->showSavingOverlay();
            self->lockUI();
            // Paints immediately instead of waiting for the next pass of the event loop.
            if (QWidget* canvas = self->canvasView())
                canvas->repaint();
        },
        Qt::QueuedConnection);
}

void AnnotateWindowController::onVideoEditUploadFinished(const Notification& notification)
{
    if (!notificationConcernsDrop(notification))
        return;
    // Result and error are copied out here, because the notification is only a reference and the
    // work below may run later.
    const bool success = notification.userInfo.value(VideoEdit::SuccessKey()).toBool();
    const std::optional<PlatformError> error = VideoEdit::errorOf(notification.userInfo);
    QPointer<AnnotateWindowController> self(this);
    onMainThread(this, [self, success, error] {
        if (!self)
            return;
        // The preference is read again at the end of the upload. On success the window goes as it
        // is, so there is no need to unlock it or clear the document.
        if (success && VeskPreferences::shouldCloseAnnotationWindowAfterSave()) {
            self->forceCloseWindow();
            return;
        }
        if (self->m_overlayViewController)
            self->m_overlayViewController->hideOverlay();
        self->unlockUI();
        Document* document = self->currentDocument();
        if (success) {
            // The stored file now matches the document, so it no longer counts as edited.
            if (document)
                document->updateChangeCount(Document::ChangeCleared);
            // The file the save replaced is kept: Version History lists it now.
            if (self->m_viewer)
                self->m_viewer->addMenuWithOldVersions();
            return;
        }
        // Nothing was stored: the edits stay, and the window says why.
        Log::info(QStringLiteral("[annotate] video save failed for %1: the edits are kept (%2)")
                      .arg(self->m_drop ? self->m_drop->name() : QString(),
                           error ? error->localizedDescription() : QStringLiteral("no error given")));
        // The count may have been cleared in the meantime; raising it makes the document count as
        // edited again. One that is still edited is left alone, so no extra change is added.
        if (document && !document->isDocumentEdited())
            document->updateChangeCount(Document::ChangeDone);
        // Has to follow unlockUI, which has just set the status to nothing to save.
        self->setAnnotationStatus(StatusChanged);
        // Brings back a window that onVideoEditUploadBegan hid. This comes before the message,
        // which looks at the window's visible surfaces to choose its form.
        if (VeskAnnotateWindow* window = self->annotateWindow(); window && !window->isVisible())
            window->makeKeyAndOrderFront();
        self->showOverlayForSaveError(error);
    });
}

void AnnotateWindowController::showOverlayForSaveError(const std::optional<PlatformError>& error)
{
    // A refusal has its own text; any other failure, or a missing error, gets the general message.
    const auto refusal = error ? UploadRefusal::of(*error) : std::nullopt;
    const QString text = refusal ? refusal->text() : OverlayViewController::messageForError(error);
    // With nowhere to show the text, it goes to the log so the reason is not lost.
    if (!m_overlayViewController || !window()) {
        Log::warning(QStringLiteral("[annotate] save error not shown, no window: %1").arg(text));
        return;
    }
    Log::info(QStringLiteral("[annotate] save error shown: %1").arg(text));
    // A video surface is a native window of its own and covers the overlay:
    // over a movie, the window tells it in a sheet instead, once.
    const QWindow* handle = window()->windowHandle();
    const QList<QWindow*> surfaces =
        handle ? handle->findChildren<QWindow*>(Qt::FindDirectChildrenOnly) : QList<QWindow*>();
    if (std::any_of(surfaces.cbegin(), surfaces.cend(),
                    [](const QWindow* each) { return each->isVisible(); })) {
        // A second failure replaces the first box, so messages do not pile up.
        if (m_saveErrorBox)
            m_saveErrorBox->close();
        auto* box = new QMessageBox(QMessageBox::Warning, SaveErrorTitle, text, QMessageBox::Ok, window());
        box->setObjectName(QStringLiteral("saveErrorBox"));
        // The general advice is left out for a refusal, as in the overlay below.
        box->setInformativeText(refusal ? QString() : OverlayViewController::ErrorSubMessage);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        m_saveErrorBox = box;
        // open() returns at once, so the handler ends while the sheet is still up; the box deletes
        // itself when closed.
        box->open();
        return;
    }
    if (refusal) {
        // Saving again cannot change a refusal: its reason, without "Please try again".
        m_overlayViewController->showOverlayWithMessage(text, QString(), QUrl(), OverlayView::IconFailed,
                                                        window(), OverlayViewController::ErrorDelay, true);
        return;
    }
    m_overlayViewController->showOverlayForError(error, window());
}

void AnnotateWindowController::pusherDidCreateDrop(const Notification& notification)
{
    if (!notificationConcernsDrop(notification))
        return;
    QPointer<AnnotateWindowController> self(this);
    onMainThread(this, [self] {
        // The service now has the drop, so the document no longer counts as created in the editor.
        if (self && self->currentDocument())
            self->currentDocument()->setCreatedFromAnnotate(false);
    });
}

// ---- Closing

void AnnotateWindowController::windowWillClose()
{
    // The Dock icon goes with the last editor window unless the user keeps it.
    bool otherDocument = false;
    // The closing window is skipped, since it can still be in the list.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget == window() || !qobject_cast<VeskAnnotateWindow*>(widget))
            continue;
        const AnnotateWindowCore* core = AnnotateWindowCore::forWindow(widget);
        // An editor window without a document does not hold the Dock icon.
        if (core && core->document())
            otherDocument = true;
    }
    // All three conditions are needed: this window had a document, no other one has, and the user
    // did not ask to keep the icon.
    if (currentDocument() && !otherDocument && !VeskPreferences::shouldShowIconInDock())
        Zovodazarize::setDockIconHidden(true);
    closeSharedPanels();
    // Pausing a video the viewer plays is left to the trim editor module: its
    // interface offers no pause.
    // A screen recording that shows its camera window gets the focus back a
    // moment after the editor has gone.
    if (const auto& cameraWindow = VeskAnnotateManager::hooks().recordingCameraWindow) {
        // Both the hook and its result may be empty, when nothing is installed or no camera window
        // is shown.
        if (QWidget* camera = cameraWindow()) {
            const QPointer<QWidget> target(camera);
            // The timer hangs on the application because this controller may be gone when it
            // fires; the guarded pointer covers a camera window that closes during the delay.
            QTimer::singleShot(CameraReactivationDelayMs, qApp, [target] {
                if (!target)
                    return;
                Log::info(QStringLiteral(
                    "[annotate] editor closed: the recording's camera window is active again"));
                target->raise();
                target->activateWindow();
            });
        }
    }
    // The old versions belong to the closing drop, so the menu is emptied; if the menu is missing,
    // an empty one is added to the bar.
    if (QMenu* history = menuWithTitle(QStringLiteral("Version History")))
        history->clear();
    else if (m_menuBar)
        m_menuBar->addMenu(QStringLiteral("Version History"));
    // Asks only for an upgrade window that exists, so closing an editor does not create one.
    if (VeskUpgradeWindow* upgrade = VeskUpgradeWindow::sharedControllerIfLoaded())
        upgrade->orderOut();
}

void AnnotateWindowController::closeSharedPanels()
{
    // Closes every top-level colour and font dialog of the application, including those opened
    // from another editor window. The list is a copy, so closing while going through it does no
    // harm.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QColorDialog*>(widget) || qobject_cast<QFontDialog*>(widget))
            widget->close();
    }
    // The emoji palette types into the editor: it goes with the editor.
    if (EmojiPalette* palette = EmojiPalette::sharedIfExists())
        palette->close();
}

void AnnotateWindowController::performClose()
{
    // The ordinary way out: it sends a close event that the window can refuse, unlike
    // forceCloseWindow.
    if (window())
        window()->close();
}

void AnnotateWindowController::mouseDown()
{
    // Takes the keyboard focus from whichever child of this window has it, so that a text field,
    // for one, stops receiving keys.
    if (QWidget* w = window(); w && w->focusWidget())
        w->focusWidget()->clearFocus();
}
