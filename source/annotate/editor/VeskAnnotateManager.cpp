/*
 * Opens editor windows for drops and keeps the list of those that are open. A request enters
 * through openAnnotate; a drop that is not on disk is remembered as the one waiting while its
 * download runs, and the caching notice later resumes the opening. openDrop then raises a window
 * that already shows the drop, or reads the picture, builds a controller with its document and
 * records the pair. The list is shared by the duplicate check, the lookups by folder id and the
 * closing handlers, which remove entries again. Notices arrive queued, so handlers must expect
 * that things have changed since they were posted.
 */
#include "annotate/editor/VeskAnnotateManager.h"

#include "annotate/canvas/Document.h"
#include "annotate/editor/AnnotateWindowController.h"
#include "annotate/editor/VeskAnnotateWindow.h"
#include "annotate/export/Export.h"
#include "annotate/export/ExportFiles.h"
#include "annotate/graphics/Graphic.h"
#include "capture/VeskScreenshotController.h"
#include "drops/DropCacheServices.h"
#include "dropsui/client/DropsController.h"
#include "dropsui/client/FavoritesController.h"
#include "foundation/AnalyticsReporter.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/images/ImageCache.h"
#include "foundation/ui/windows/TaskbarPresence.h"
#include "mainwindow/OverlayViewController.h"
#include "notifications/VeskNotification.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "upload/VeskUpload.h"

#include <QApplication>
#include <QFileInfo>

namespace {
constexpr int ShowDelayMs = 100;
constexpr int KeyRetryDelayMs = 100;
// With a delay of 100 ms, attempts 0 to 20 are made, so the last look comes about two seconds
// after the first; attempt 21 returns at once.
constexpr int KeyAttempts = 20;

void sendAnnotationsStarted()
{
    AnalyticsReporter::shared().trackEvent(QStringLiteral("Annotations started"), {},
                                           QStringLiteral("button"));
}
} // namespace

// One set of hooks serves the whole program. A hook may be unset, so test it before calling it, as
// calling an empty std::function throws.
VeskAnnotateManager::Hooks& VeskAnnotateManager::hooks()
{
    static Hooks installed;
    return installed;
}

VeskAnnotateManager& VeskAnnotateManager::sharedManager()
{
    // Never released: observers and windows may outlive the application object.
    static VeskAnnotateManager* manager = new VeskAnnotateManager();
    return *manager;
}

VeskAnnotateManager::VeskAnnotateManager()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Binds a member function to a notification name. The manager is registered as the observer,
    // which lets the destructor remove all of these with one call, and queued delivery keeps the
    // handlers from running inside the code that posts.
    const auto observe = [this, &center](const QString& name,
                                         void (VeskAnnotateManager::*handler)(const Notification&)) {
        center.addObserver(
            name, [this, handler](const Notification& notification) { (this->*handler)(notification); }, this,
            NotificationCenter::Delivery::Queued);
    };
    observe(DropCacheServices::VeskCachingFinishedNotification, &VeskAnnotateManager::dropFinishedCaching);
    observe(DropCacheServices::VeskCachingFinishedWithErrorNotification,
            &VeskAnnotateManager::dropFinishedCachingWithError);
    observe(VeskUpload::CompletedNotification, &VeskAnnotateManager::annotationUploadCompleted);
    observe(VeskUpload::FailedNotification, &VeskAnnotateManager::annotationUploadFailed);
    observe(VeskUpload::CancelledNotification, &VeskAnnotateManager::annotationUploadCancelled);
    // An export has done its work once its upload is stored or cancelled; a
    // failed one stays for a retry until the launch clean-up takes it.
    for (const QString& ended : {VeskUpload::CompletedNotification, VeskUpload::CancelledNotification})
        observe(ended, &VeskAnnotateManager::removeExportOfUpload);
}

void VeskAnnotateManager::removeExportOfUpload(const Notification& notification)
{
    // A notice that carries no upload converts to a null reference and is ignored.
    if (const VeskUploadRef upload = notification.object.value<VeskUploadRef>())
        ExportFiles::remove(upload->fileURL());
}

VeskAnnotateManager::~VeskAnnotateManager()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

void VeskAnnotateManager::registerAnnotateDefaults()
{
    Graphic::registerDefaults();
    Export::registerDefaults();
    UserDefaults::standard().setInteger(InvertArrowKey, 1);
}

// ---- Opening

void VeskAnnotateManager::openAnnotate(const VSKDropRef& drop, bool isFromAnnotationCommand)
{
    if (!drop) {
        Log::error(QStringLiteral("[annotate] no drop to open"));
        return;
    }
    // Windows may be created only on the main thread, so a call from elsewhere is repeated there
    // with the same arguments.
    if (!Dispatch::isMainThread()) {
        Dispatch::onMainThread(
            this, [this, drop, isFromAnnotationCommand] { openAnnotate(drop, isFromAnnotationCommand); });
        return;
    }
    // A live stream is not opened during a recording. When no isRecording hook is installed, the
    // program counts as not recording.
    if (drop->isHLSStream() && hooks().isRecording && hooks().isRecording())
        return;
    // The taskbar entry; "hiding the application" has no counterpart here.
    if (!m_currentOpenedDrops.isEmpty() || VeskPreferences::shouldShowIconInDock())
        TaskbarPresence::shared().setDockIconHidden(false);

    if (!drop->isCached() && !isFromAnnotationCommand) {
        Log::info(QStringLiteral("[caching] Drop file for annotation..."));
        // Only one drop waits at a time: a second request replaces the first, whose download then
        // no longer opens a window. It is stored before the download is asked for, so that the
        // finishing notice finds it.
        m_dropWaitingToBeCached = drop;
        if (drop->isFavorite())
            FavoritesController::shared().cacheDrop(drop);
        else
            DropsController::shared().cacheDrop(drop);
        return;
    }
    // The mark must be set before openDrop, which reads it to skip the search for an open window
    // and to treat an unreadable picture as an error.
    if (isFromAnnotationCommand)
        drop->setIsFromAnnotate(true);
    openDrop(drop, 0);
}

void VeskAnnotateManager::notifyError(const VSKDropRef& drop)
{
    VeskNotification::notifyErrorWithTitle(ErrorTitle, ErrorText, drop);
}

void VeskAnnotateManager::openDrop(const VSKDropRef& drop, int type)
{
    if (!drop)
        return;
    if (hooks().hideMainWindow)
        hooks().hideMainWindow();
    m_overlayViewController = new OverlayViewController(this);

    // The same drop raises its window; a new GIF closes the GIF editor open.
    AnnotateWindowController* match = nullptr;
    // Windows are collected first and closed after the loop, because closing one removes its entry
    // from the very list being walked. If a match is found, the collected ones stay open.
    QList<QPointer<AnnotateWindowController>> toClose;
    for (const Entry& entry : std::as_const(m_currentOpenedDrops)) {
        if (!entry.window || !entry.drop)
            continue;
        // An empty slug never matches, or two drops not yet on the service would be taken for the
        // same one. A drop fresh from an annotation command always gets a window of its own.
        if (!drop->slug().isEmpty() && entry.drop->slug() == drop->slug() && !drop->isFromAnnotate()) {
            match = entry.window;
            break;
        }
        if (entry.drop->isGif() && drop->isGif())
            toClose.append(entry.window);
    }
    if (match) {
        QApplication::setActiveWindow(match->window());
        if (auto* window = match->annotateWindow())
            window->makeKeyAndOrderFront();
        return;
    }
    for (const QPointer<AnnotateWindowController>& controller : toClose)
        if (controller && controller->annotateWindow())
            controller->annotateWindow()->closeWithoutAsking();

    const bool cached = drop->isCached();
    const QUrl localURL = drop->localURL().isEmpty() ? drop->prepareCacheURL() : drop->localURL();
    auto document = std::make_unique<Document>();
    // A picture still in memory is looked up by folder id and handed to the reader along with the
    // file's location.
    const QImage inMemory = ImageCache::shared().getImageForKey(drop->folderId());
    // Decided by the name's ending in either case, so "clip.GIF" counts as a GIF.
    const bool gif = QFileInfo(drop->name()).suffix().compare(QLatin1String("gif"), Qt::CaseInsensitive) == 0;
    // Only a picture held in memory must be read here: a drop on disk opens
    // whatever it is, and the viewer shows it as the canvas, the trim editor
    // or the placeholder with Download.
    const bool read = document->readImage(inMemory, drop->name(), localURL, type, cached, gif);
    // A cached movie, for example, fails to read but goes on, since cached is true and it is not
    // from an annotation command. An uncached drop, or one from a command, stops here, before a
    // controller exists or an entry is added.
    if (!read && (!cached || drop->isFromAnnotate())) {
        Log::error(QStringLiteral("[annotate] cannot read %1 for the editor").arg(drop->name()));
        notifyError(drop);
        VSKError::annotationErrorWithError(
            PlatformError{QStringLiteral("com.halvex.OrvaneMacOSX.annotate"),
                          1,
                          {},
                          QStringLiteral("The picture of %1 cannot be read.").arg(drop->name())},
            VSKError::location(__FILE__, __func__, __LINE__));
        return;
    }
    document->autosave();

    if (drop->isImage() || drop->isFromAnnotate())
        sendAnnotationsStarted();

    AnnotateWindowController* controller = AnnotateWindowController::instantiate();
    if (!controller || !controller->window()) {
        notifyError(drop);
        return;
    }
    controller->setDelegate(this);
    controller->setDrop(drop);
    // The drop is already being uploaded by someone else. With 2, the end of that upload neither
    // copies a link nor closes this window.
    if (drop->uploading() && !drop->isFromAnnotate())
        controller->setSaveAnnotationVia(2);

    m_currentOpenedDrops.append({drop, controller});
    watchWindow(controller);
    // Ownership passes from the unique_ptr to the controller as Qt parent, so the document is
    // deleted with its controller and must not be deleted elsewhere.
    Document* owned = document.release();
    owned->setParent(controller);
    // The document is also the connection's context, so the raw pointer in the lambda cannot
    // outlive it.
    connect(owned, &Document::graphicsInserted, owned,
            [owned] { Log::info(QStringLiteral("[annotate] graphics %1").arg(owned->graphics().size())); });
    controller->setDocument(owned);
    // The mark has served its purpose. Cleared, it lets a later request for the same drop find
    // this window by its slug.
    drop->setIsFromAnnotate(false);

    QWidget* window = controller->window();
    window->setWindowTitle(QString());
    QPointer<AnnotateWindowController> weak(controller);
    // The window may be closed or lose its document during the delay, so everything is tested
    // again through the weak pointer before it is shown.
    QTimer::singleShot(ShowDelayMs, this, [this, weak] {
        if (!weak || !weak->currentDocument() || !weak->window())
            return;
        QWidget* shown = weak->window();
        shown->show();
        Log::info(QStringLiteral("[annotate] editor window shown for %1 (window 0x%2)")
                      .arg(weak->drop() ? weak->drop()->name() : QString())
                      .arg(quint64(shown->winId()), 0, 16));
        weak->logControlPlaces();
        if (auto* annotateWindow = weak->annotateWindow())
            annotateWindow->makeKeyAndOrderFront();
        else
            shown->raise();
        makeWindowKeyWhenScreenshotFinishes(shown, 0);
    });
    sendAnnotationsStarted();
}

// Gives the window the keyboard focus, but not while a screenshot is being taken: it then looks
// again every 100 ms. It stops once the window is gone, hidden or already active, or the attempts
// are used up.
void VeskAnnotateManager::makeWindowKeyWhenScreenshotFinishes(QWidget* window, int attempt)
{
    if (!window || !window->isVisible() || window->isActiveWindow() || attempt > KeyAttempts)
        return;
    if (VeskScreenshotController::shared().isTakingScreenshot()) {
        QPointer<QWidget> weak(window);
        QTimer::singleShot(KeyRetryDelayMs, this, [this, weak, attempt] {
            if (weak)
                makeWindowKeyWhenScreenshotFinishes(weak, attempt + 1);
        });
        return;
    }
    if (auto* annotateWindow = qobject_cast<VeskAnnotateWindow*>(window))
        annotateWindow->makeKeyAndOrderFront();
    else {
        window->raise();
        window->activateWindow();
    }
}

OverlayViewController* VeskAnnotateManager::overlayViewController() const
{
    return m_overlayViewController;
}

// Looks up by folder id, not by slug, and returns the first window found. The result is null when
// the drop is null, has no folder id or is not open.
AnnotateWindowController* VeskAnnotateManager::windowControllerForDrop(const VSKDropRef& drop) const
{
    if (!drop)
        return nullptr;
    const QList<Entry> entries = entriesWithFolderId(drop->folderId());
    return entries.isEmpty() ? nullptr : entries.first().window.data();
}

QList<VeskAnnotateManager::Entry> VeskAnnotateManager::entriesWithFolderId(const QString& folderId) const
{
    QList<Entry> found;
    // Drops without a folder id would otherwise all match one another.
    if (folderId.isEmpty())
        return found;
    for (const Entry& entry : m_currentOpenedDrops)
        if (entry.window && entry.drop && entry.drop->folderId() == folderId)
            found.append(entry);
    // The result is a copy, so callers can go through it while windows close and the list itself
    // changes.
    return found;
}

// ---- Caching

bool VeskAnnotateManager::isWaitingFor(const Notification& notification) const
{
    const VSKDropRef drop = notification.object.value<VSKDropRef>();
    if (!m_dropWaitingToBeCached || !drop)
        return false;
    // An equal drop settles it; the slug comparison below is the wider test for a second object
    // describing the same drop.
    if (m_dropWaitingToBeCached->isEqualToDrop(drop.get()))
        return true;
    // Another copy of the same drop on the service (the drops list's, while
    // the command's own was read from the service): one download serves both,
    // and its notice names the copy that asked first.
    const QString slug = m_dropWaitingToBeCached->slug();
    return !slug.isEmpty() && drop->slug() == slug;
}

void VeskAnnotateManager::notificationDoOnFinishedCaching(
    const Notification& notification, const std::function<void(const VSKDropRef&)>& handler)
{
    if (!isWaitingFor(notification))
        return;
    // The waiting drop is taken out before the handler runs, so a repeated notice finds nothing to
    // do and the handler may start another wait. It receives the object that was asked for, not
    // the copy named in the notice.
    const VSKDropRef waiting = m_dropWaitingToBeCached;
    m_dropWaitingToBeCached.reset();
    handler(waiting);
}

void VeskAnnotateManager::dropFinishedCaching(const Notification& notification)
{
    // A notice posted before the file went away (an earlier validation of the
    // same drop) says nothing about the download asked for here: keep waiting.
    if (isWaitingFor(notification) && !m_dropWaitingToBeCached->isCached()) {
        Log::info(QStringLiteral("[caching] %1 is not on disk yet; still waiting for its download")
                      .arg(m_dropWaitingToBeCached->name()));
        return;
    }
    notificationDoOnFinishedCaching(notification, [this](const VSKDropRef& drop) {
        Log::info(QStringLiteral("[caching] Finished for annotation - file downloaded from URL%1")
                      .arg(drop->downloadURL().toString()));
        // The user may have moved on during the download, so the preference decides between
        // opening the window and merely announcing that the drop is ready.
        if (VeskPreferences::shouldOpenImageInAnnotationWindowWhenReady())
            openDrop(drop, 0);
        else
            VeskNotification::notifyIsReadyToOpen(drop);
    });
}

void VeskAnnotateManager::dropFinishedCachingWithError(const Notification& notification)
{
    // An error ends the wait without looking at the disk, unlike the success path, so a later
    // notice for this drop opens nothing.
    notificationDoOnFinishedCaching(notification, [](const VSKDropRef& drop) {
        Log::error(QStringLiteral("[caching] Failed for annotation - Cannot download file from URL: %1")
                       .arg(drop->downloadURL().toString()));
        notifyError(drop);
    });
}

// ---- The windows' events

void VeskAnnotateManager::watchWindow(AnnotateWindowController* controller)
{
    VeskAnnotateWindow* window = controller->annotateWindow();
    if (!window)
        return;
    QPointer<AnnotateWindowController> weak(controller);
    connect(window, &VeskAnnotateWindow::windowWillClose, this, [this, weak] {
        if (weak)
            windowWillClose(weak);
    });
    connect(window, &VeskAnnotateWindow::windowDidResize, this, [weak] {
        if (weak)
            weak->windowDidResize();
    });
    // The entry goes with its window even when no close event came first.
    connect(controller, &QObject::destroyed, this, [this, controller] {
        // The controller is already being destroyed, so its address is only compared and never
        // followed. Guarded pointers are cleared before this signal is sent, which is why entries
        // with a null window go too.
        m_currentOpenedDrops.removeIf(
            [controller](const Entry& entry) { return !entry.window || entry.window.data() == controller; });
    });
}

void VeskAnnotateManager::windowWillClose(AnnotateWindowController* controller)
{
    Log::info(QStringLiteral("[annotate] editor window closed for %1")
                  .arg(controller->drop() ? controller->drop()->name() : QString()));
    // The controller does its own closing work while its entry is still listed; the entry is
    // removed afterwards.
    controller->windowWillClose();
    m_currentOpenedDrops.removeIf(
        [controller](const Entry& entry) { return entry.window.data() == controller; });
}

void VeskAnnotateManager::dropCreated(const VSKDropRef& drop)
{
    if (!drop)
        return;
    // Each window with this folder id is told. The pointer is tested again because handling one
    // window may have closed another.
    for (const Entry& entry : entriesWithFolderId(drop->folderId()))
        if (entry.window)
            entry.window->didCreateDrop(drop);
}
