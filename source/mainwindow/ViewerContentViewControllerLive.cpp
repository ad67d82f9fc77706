/*
 * Handles the live side of the drop viewer: zoom and settings popovers, undo buttons, upload and
 * push notifications, dragging the picture out, and window focus. Notifications carry a drop that
 * isSameDrop matches against the shown one; changes to the header or the shown drop then run on
 * the main thread through a weak pointer, since the viewer may be gone by then. m_uploadFinished
 * links the upload handlers: completion sets it so that late progress cannot lock the header
 * again, and a pushed creation clears it. For a drag, the delegate or the drop's local file
 * supplies a URL, which is renamed after the drop.
 */
#include "mainwindow/ViewerContentViewController.h"

#include "annotate/canvas/AnnotateContentDraggingView.h"
#include "annotate/canvas/AnnotateScrollView.h"
#include "annotate/canvas/AnnotationCanvasViewController.h"
#include "annotate/canvas/Document.h"
#include "annotate/canvas/UndoManager.h"
#include "annotate/controls/VeskOpenAnnotateBoxViewController.h"
#include "annotate/controls/ZoomOptionsView.h"
#include "annotate/controls/ZoomToggle.h"
#include "mainwindow/AnnotateContentSaveHandler.h"
#include "mainwindow/AnnotateContentViewControllerDelegate.h"
#include "mainwindow/MainDropItemView.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "upload/VeskUpload.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <unistd.h>

// ---- The zoom popover

ZoomOptionsView* ViewerContentViewController::zoomOptionsView() const
{
    // Callers must expect null, as there is no options view before the popover has been opened.
    return m_zoomTools ? m_zoomTools->findChild<ZoomOptionsView*>() : nullptr;
}

void ViewerContentViewController::buttonClick(QWidget* sender)
{
    if (!m_canvasViewController)
        return;
    // A popover left from an earlier click is closed first, so that m_zoomTools can be pointed at
    // the new one. Closing also deletes it, because of WA_DeleteOnClose.
    if (m_zoomTools)
        m_zoomTools->close();
    auto* popover = new QWidget(this, Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setObjectName(QStringLiteral("zoomTools"));
    popover->setFixedSize(92, 138);
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* options = new ZoomOptionsView(popover);
    options->setCanvasView(window());
    options->setDelegate(this);
    options->setCurrentMagnification(m_canvasViewController->scrollView()->magnification());
    layout->addWidget(options);
    m_zoomTools = popover;
    QWidget* anchor = sender ? sender : m_zoomToggle;
    // Centres the popover under the anchor. With an anchor 40 pixels wide the offset is 20 - 46 =
    // -26, so the popover starts 26 pixels left of the anchor.
    const QPoint below =
        anchor->mapToGlobal(QPoint(anchor->width() / 2 - popover->width() / 2, anchor->height()));
    popover->move(below);
    popover->show();
}

void ViewerContentViewController::didSelectPercentageWithMagnification(double magnification)
{
    if (m_zoomTools)
        m_zoomTools->close();
    if (!m_canvasViewController)
        return;
    // Zero stands for "fit the image". Any other value, such as 0.5, is applied as it is and
    // leaves the recorded fitted scale alone.
    if (magnification != 0) {
        m_canvasViewController->scrollView()->setMagnification(magnification);
        return;
    }
    m_canvasViewController->fitImage();
    // Read back only after fitImage(), because the scale that fits is not known before it has run.
    m_originalImageScale = m_canvasViewController->scrollView()->magnification();
    m_counter = 0;
}

// ---- Undo and redo

void ViewerContentViewController::undoButtonClicked()
{
    if (m_document && m_document->undoManager())
        m_document->undoManager()->undo();
    // One step can change both directions, so both buttons are refreshed, even when there was
    // nothing to undo.
    validateUndoAndRedo();
}

void ViewerContentViewController::redoButtonClicked()
{
    if (m_document && m_document->undoManager())
        m_document->undoManager()->redo();
    validateUndoAndRedo();
}

void ViewerContentViewController::validateUndoAndRedo()
{
    // Without a document or an undo manager both buttons end up disabled. The buttons themselves
    // must already exist.
    UndoManager* undo = m_document ? m_document->undoManager() : nullptr;
    m_redoButton->setEnabled(undo && undo->canRedo());
    m_undoButton->setEnabled(undo && undo->canUndo());
}

// ---- Live updates of the shown drop

bool ViewerContentViewController::isSameDrop(const VSKDropRef& other) const
{
    const VSKDropRef shown = drop();
    // An empty folder id matches nothing; otherwise two drops that have no id yet would count as
    // the same one. Testing the shown side is enough, since equality then rules out an empty id on
    // the other.
    return shown && other && !shown->folderId().isEmpty() && shown->folderId() == other->folderId();
}

void ViewerContentViewController::uploadProgressed(const Notification& notification)
{
    const VeskUploadRef upload = notification.object.value<VeskUploadRef>();
    const VSKDropRef uploaded = upload ? upload->drop() : VSKDropRef();
    // The closure runs later and may outlive the viewer, so it holds a weak pointer and tests it
    // before touching anything.
    QPointer<ViewerContentViewController> self(this);
    Dispatch::onMainThread([self, uploaded] {
        if (!self || !self->drop())
            return;
        MainDropItemView* item = self->headerItem();
        // The drop is compared inside the closure, against what is shown when it runs. A progress
        // report that arrives after completion is stopped by m_uploadFinished.
        if (!item || item->isReadOnly() || !self->isSameDrop(uploaded) || self->m_uploadFinished)
            return;
        // The title cannot change while the file uploads.
        item->setIsReadOnly(true);
    });
}

void ViewerContentViewController::uploadCompleted(const Notification& notification)
{
    const VeskUploadRef upload = notification.object.value<VeskUploadRef>();
    const VSKDropRef uploaded = upload ? upload->drop() : VSKDropRef();
    QPointer<ViewerContentViewController> self(this);
    Dispatch::onMainThread([self, uploaded] {
        if (!self || !self->drop())
            return;
        MainDropItemView* item = self->headerItem();
        // Only a header that uploadProgressed has made read-only is rebuilt, so a repeated
        // completion for an already unlocked header does nothing.
        if (!item || !item->isReadOnly() || !self->isSameDrop(uploaded))
            return;
        self->m_uploadFinished = true;
        item->setIsReadOnly(false);
        item->hide();
        // deleteLater() acts only once control is back in the event loop. Detaching the old header
        // now keeps it from still being a child while setUpView() runs.
        item->setParent(nullptr);
        item->deleteLater();
        self->setUpView();
    });
}

void ViewerContentViewController::pusherDidCreateDrop(const Notification& notification)
{
    // Cleared before didCreateDrop compares the drops, so this happens for every pushed creation,
    // matching or not.
    m_uploadFinished = false;
    didCreateDrop(notification.object.value<VSKDropRef>());
}

void ViewerContentViewController::didCreateDrop(const VSKDropRef& created)
{
    if (!isSameDrop(created))
        return;
    const VSKDropRef shown = drop();
    // A shown drop that already has a slug needs nothing from the pushed one; only the controls
    // are switched on.
    if (!shown->slug().isEmpty()) {
        updateUIInteractions(true);
        return;
    }
    QPointer<ViewerContentViewController> self(this);
    Dispatch::onMainThread([self, shown, created] {
        if (!self)
            return;
        // The shown drop is filled in place rather than replaced, so its other fields keep their
        // values.
        shown->setSlug(created->slug());
        shown->setUuid(created->uuid());
        shown->setLocalURL(created->prepareCacheURL());
        if (Document* document = self->windowDocument()) {
            document->updateChangeCount(Document::ChangeDone);
            document->setCreatedFromAnnotate(false);
        }
        self->m_isFromAnnotate = false;
        // The slug decides: if the created drop came without one, the controls are told to stay
        // off.
        self->updateUIInteractions(!shown->slug().isEmpty());
    });
}

void ViewerContentViewController::pusherDidUpdateDrop(const Notification& notification)
{
    const VSKDropRef pushed = notification.object.value<VSKDropRef>();
    QPointer<ViewerContentViewController> self(this);
    Dispatch::onMainThread([self, pushed] {
        if (!self || !self->isSameDrop(pushed))
            return;
        const VSKDropRef shown = self->drop();
        // Only these four fields are taken over. The slug, uuid and local file of the shown drop
        // stay as they are, while the header item is given the pushed drop itself.
        shown->setName(pushed->name());
        shown->setSecurity(pushed->security());
        shown->setIsFavorite(pushed->isFavorite());
        shown->setCollections(pushed->collections());
        self->reloadCollections();
        if (MainDropItemView* item = self->headerItem())
            item->setDrop(pushed);
    });
}

// ---- The settings popover

void ViewerContentViewController::toggleSettings(QWidget* sender)
{
    if (m_settingsPopOver && m_settingsPopOver->isVisible()) {
        m_settingsPopOver->hide();
        return;
    }
    // Built on first use and kept: unlike the zoom popover it is only hidden, so its content
    // survives between openings.
    if (!m_settingsPopOver) {
        auto* popover = new QWidget(this, Qt::Popup);
        popover->setObjectName(QStringLiteral("settingsPopOver"));
        auto* layout = new QVBoxLayout(popover);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new VeskOpenAnnotateBoxViewController(popover));
        m_settingsPopOver = popover;
    }
    QWidget* anchor = sender ? sender : this;
    // The size is settled before the popover is placed and shown.
    m_settingsPopOver->adjustSize();
    m_settingsPopOver->move(anchor->mapToGlobal(QPoint(0, anchor->height())));
    m_settingsPopOver->show();
}

// ---- Dragging the picture out

void ViewerContentViewController::imageForDraggingViewWithCompletion(
    const std::function<void(const QUrl& file)>& completion)
{
    if (!completion)
        return;
    if (m_delegate) {
        resetZoom();
        // The drag takes only a file given before this call returns: the
        // editor writes its export at once. Nothing here waits for a later
        // answer (a wait would run the event loop while a push or a sign-out
        // could close this window); a late answer finds the call ended.
        auto inCall = std::make_shared<bool>(true);
        // This local is captured by reference and is gone once the method returns. The shared flag
        // outlives it, and the callback tests the flag before it writes.
        QUrl given;
        m_delegate->prepareForDragging([inCall, &given](const QUrl& file) {
            if (*inCall)
                given = file;
        });
        *inCall = false;
        // With no file given in time, the completion is not called at all, so callers must not
        // count on an answer.
        if (!given.isEmpty())
            completion(urlWithNewDropNameFromURL(given));
        return;
    }
    const VSKDropRef shown = drop();
    if (shown && !shown->localURL().isEmpty())
        completion(urlWithNewDropNameFromURL(shown->localURL()));
}

QUrl ViewerContentViewController::urlWithNewDropNameFromURL(const QUrl& url) const
{
    const VSKDropRef shown = drop();
    if (!shown || !url.isLocalFile())
        return url;
    const QString path = url.toLocalFile();
    // The name is one file name: a separator in it leads into no other folder.
    QString name = shown->name();
    // A drop named "Q1/Q2.png" beside /tmp/a/x.png becomes /tmp/a/Q1-Q2.png.
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return url;
    // Only the last component changes; the folders on the way stay as they are.
    const QFileInfo info(path);
    const QString renamed = QDir(info.path()).filePath(name);
    // This test must come before the removal below: with equal paths, the file to be replaced
    // would be the source itself.
    if (renamed == path)
        return url;
    // The viewer keeps its file: the dragged one is a link to it, or a copy.
    const QFileInfo target(renamed);
    // exists() follows links and is false for a dangling one, hence the second test. A directory
    // of that name is never removed; the original URL is returned instead.
    if (target.exists() || target.isSymLink()) {
        if (target.isDir() || !QFile::remove(renamed)) {
            Log::warning(QStringLiteral("[viewer] Cannot replace the dragged file %1").arg(name));
            return url;
        }
    }
    // A hard link costs no copying and needs both names on one file system, which holds here as
    // the folder is the same. Where links are not supported, the file is copied.
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(renamed).constData()) != 0 &&
        !QFile::copy(path, renamed)) {
        Log::warning(QStringLiteral("[viewer] Cannot name the dragged file %1").arg(name));
        return url;
    }
    return QUrl::fromLocalFile(renamed);
}

void ViewerContentViewController::toggleWindowFocus(bool focus, bool close)
{
    Q_UNUSED(close);
    QWidget* host = window();
    if (!host)
        return;
    if (!focus) {
        // Out of the way while the picture is dragged to another window.
        host->hide();
        return;
    }
    host->show();
    host->raise();
    host->activateWindow();
}

// ---- Events

void ViewerContentViewController::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    // Dragging the image is enabled only while the window is active; didBecomeKey() runs on
    // gaining activation, not on losing it.
    const bool key = isActiveWindow();
    setDragImageEnabled(key);
    if (key)
        didBecomeKey();
}

void ViewerContentViewController::mousePressEvent(QMouseEvent* event)
{
    // A press on the viewer ends typing in one of its own child widgets. Focus held outside this
    // view is left alone.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    if (QWidget* host = window()) {
        host->raise();
        host->activateWindow();
    }
    QWidget::mousePressEvent(event);
}
