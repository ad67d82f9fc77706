#include "ViewerContentViewController.h"

#include "AnnotateContentDraggingView.h"
#include "AnnotateContentSaveHandler.h"
#include "AnnotateContentViewControllerDelegate.h"
#include "AnnotateScrollView.h"
#include "AnnotationCanvasViewController.h"
#include "Dispatch.h"
#include "Document.h"
#include "NotificationCenter.h"
#include "UndoManager.h"
#include "ZoomOptionsView.h"
#include "ZoomToggle.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

// ---- The zoom popover

ZoomOptionsView* ViewerContentViewController::zoomOptionsView() const
{
    return m_zoomTools ? m_zoomTools->findChild<ZoomOptionsView*>() : nullptr;
}

void ViewerContentViewController::buttonClick(QWidget* sender)
{
    if (!m_canvasViewController)
        return;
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
    const QPoint below = anchor->mapToGlobal(QPoint(anchor->width() / 2 - popover->width() / 2, anchor->height()));
    popover->move(below);
    popover->show();
}

void ViewerContentViewController::didSelectPercentageWithMagnification(double magnification)
{
    if (m_zoomTools)
        m_zoomTools->close();
    if (!m_canvasViewController)
        return;
    if (magnification != 0) {
        m_canvasViewController->scrollView()->setMagnification(magnification);
        return;
    }
    m_canvasViewController->fitImage();
    m_originalImageScale = m_canvasViewController->scrollView()->magnification();
    m_counter = 0;
}

// ---- Undo and redo

void ViewerContentViewController::undoButtonClicked()
{
    if (m_document && m_document->undoManager())
        m_document->undoManager()->undo();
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
    UndoManager* undo = m_document ? m_document->undoManager() : nullptr;
    m_redoButton->setEnabled(undo && undo->canRedo());
    m_undoButton->setEnabled(undo && undo->canUndo());
}

// ---- The service created the drop

void ViewerContentViewController::pusherDidCreateDrop(const Notification& notification)
{
    m_uploadFinished = false;
    didCreateDrop(notification.object.value<VSKDropRef>());
}

void ViewerContentViewController::didCreateDrop(const VSKDropRef& created)
{
    const VSKDropRef shown = drop();
    if (!created || !shown || shown->folderId().isEmpty() || shown->folderId() != created->folderId())
        return;
    if (!shown->slug().isEmpty())
        return;
    QPointer<ViewerContentViewController> self(this);
    Dispatch::onMainThread([self, shown, created] {
        if (!self)
            return;
        shown->setSlug(created->slug());
        shown->setUuid(created->uuid());
        shown->setLocalURL(created->prepareCacheURL());
        Document* document = self->m_delegate ? self->m_delegate->currentDocument() : self->m_document.data();
        if (document) {
            document->updateChangeCount(Document::ChangeDone);
            document->setCreatedFromAnnotate(false);
        }
        self->m_isFromAnnotate = false;
    });
}

// ---- Share

void ViewerContentViewController::save(QObject* sender)
{
    if (!m_saveDelegate)
        return;
    const bool newContent = m_delegate ? m_delegate->shouldUploadNewContent() : true;
    if (newContent && sender && m_canvasViewController)
        m_canvasViewController->deSelectAllGraphics();
    // Without new content the save delegate's own road copies what the setting asks for.
    m_saveDelegate->saveTapped(newContent);
}

// ---- Dragging the picture out

void ViewerContentViewController::imageForDraggingViewWithCompletion(
    const std::function<void(const QUrl& file)>& completion)
{
    if (!completion)
        return;
    if (m_delegate) {
        resetZoom();
        m_delegate->prepareForDragging([this, completion](const QUrl& file) {
            completion(file.isEmpty() ? file : urlWithNewDropNameFromURL(file));
        });
        return;
    }
    const VSKDropRef shown = drop();
    if (shown && !shown->localURL().isEmpty())
        completion(urlWithNewDropNameFromURL(shown->localURL()));
}

QUrl ViewerContentViewController::urlWithNewDropNameFromURL(const QUrl& url) const
{
    const VSKDropRef shown = drop();
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
    if (!shown || shown->name().isEmpty() || path.isEmpty())
        return url;
    // The name is one file name: a separator in it leads into no other folder.
    QString name = shown->name();
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    if (name == QStringLiteral(".") || name == QStringLiteral(".."))
        return url;
    const QFileInfo info(path);
    const QString renamed = QDir(info.path()).filePath(name);
    if (renamed != path)
        QFile::rename(path, renamed);
    return QUrl::fromLocalFile(renamed);
}

void ViewerContentViewController::toggleWindowFocus(bool focus, bool close)
{
    Q_UNUSED(close);
    QWidget* host = window();
    if (!host)
        return;
    // The window dims instead of going away: an X11 drag ends when its source
    // window is unmapped.
    host->setWindowOpacity(focus ? 1.0 : 0.3);
    if (focus) {
        host->raise();
        host->activateWindow();
    }
}

// ---- Events

void ViewerContentViewController::mousePressEvent(QMouseEvent* event)
{
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    if (QWidget* host = window()) {
        host->raise();
        host->activateWindow();
    }
    QWidget::mousePressEvent(event);
}
