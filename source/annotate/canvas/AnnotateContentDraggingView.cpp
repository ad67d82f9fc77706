/*
 * Turns a left press on the handle into the drag of one file. startDrag gets the file from the
 * delegate, builds the drag with a scaled picture, has the window step aside and waits in exec
 * until the drop; draggingEnded then restores the cursor, reports the result and schedules the
 * window's return. The handle may be destroyed while the delegate or the drag runs, so startDrag
 * checks for it before going on to its members.
 */
#include "annotate/canvas/AnnotateContentDraggingView.h"

#include "annotate/canvas/AnnotateContentDraggingViewDelegate.h"
#include "annotate/export/ExportFiles.h"
#include "foundation/AnalyticsReporter.h"
#include "platform/Dispatch.h"

#include <QApplication>
#include <QDrag>
#include <QImageReader>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>

#include <algorithm>

AnnotateContentDraggingView::AnnotateContentDraggingView(AnnotateContentDraggingViewDelegate* delegate,
                                                         QWidget* parent)
    : QLabel(parent), m_delegate(delegate)
{
    resize(0, 0);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::OpenHandCursor);
    setPixmap(QPixmap(QStringLiteral(":/annotate/tools/drag-icon.svg")));
}

AnnotateContentDraggingView::~AnnotateContentDraggingView()
{
    // The override cursor belongs to the whole application, so a handle destroyed in mid-drag has
    // to take its own off here; draggingEnded will not run for it.
    if (m_dragging)
        QApplication::restoreOverrideCursor();
}

QStringList AnnotateContentDraggingView::writableTypes()
{
    return {QStringLiteral("text/uri-list")};
}

QMimeData* AnnotateContentDraggingView::pasteboardData()
{
    if (!m_delegate)
        return nullptr;
    QUrl answer;
    bool inCall = true;
    m_delegate->imageForDraggingViewWithCompletion([this, &answer, &inCall](const QUrl& file) {
        // Only an answer given during the call counts; the reference dies with it.
        if (!inCall || file.isEmpty())
            return;
        m_draggingUrl = file;
        answer = file;
    });
    inCall = false;
    if (answer.isEmpty())
        return nullptr;
    auto* data = new QMimeData();
    data->setUrls({answer});
    return data;
}

QSize AnnotateContentDraggingView::dragImageSizeForImageSize(const QSize& imageSize)
{
    // The minimum holds for each side separately, so the proportions can change: 400 x 100 gives
    // 120 x 50, not 120 x 30.
    return {std::max(50, int(0.3 * imageSize.width())), std::max(50, int(0.3 * imageSize.height()))};
}

QPixmap AnnotateContentDraggingView::dragImage() const
{
    if (m_draggingUrl.isEmpty() || !m_draggingUrl.isLocalFile())
        return {};
    QImageReader reader(m_draggingUrl.toLocalFile());
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    return QPixmap::fromImage(image.scaled(dragImageSizeForImageSize(image.size()), Qt::IgnoreAspectRatio,
                                           Qt::SmoothTransformation));
}

void AnnotateContentDraggingView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    // The press is the handle's own: the window never moves by it.
    event->accept();
    startDrag();
}

void AnnotateContentDraggingView::startDrag()
{
    // exec runs an event loop, so another press can arrive before the first drag has ended.
    if (m_dragging)
        return;
    QPointer<AnnotateContentDraggingView> self(this);
    QMimeData* data = pasteboardData();
    auto* drag = new QDrag(this);
    // The drag runs even without a file, with empty data, so the focus calls and dragEnded still
    // come in their pairs.
    drag->setMimeData(data ? data : new QMimeData());
    // dragImage reads m_draggingUrl, which pasteboardData has set above, so the data must be made
    // first.
    if (const QPixmap image = dragImage(); !image.isNull()) {
        drag->setPixmap(image);
        drag->setHotSpot(QPoint(image.width() / 2, image.height() / 2));
    }
    if (m_delegate)
        m_delegate->toggleWindowFocus(false, false);
    if (!self)
        return;
    Dispatch::background([] { AnalyticsReporter::shared().trackEvent(DragStartedEvent, {}, QString()); });
    m_dragging = true;
    QApplication::setOverrideCursor(Qt::ClosedHandCursor);
    // Copied before exec because the handle, and its member with it, may be gone when exec
    // returns, while the file must still be removed.
    const QUrl dragged = m_draggingUrl;
    const Qt::DropAction action = drag->exec(Qt::CopyAction, Qt::CopyAction);
    // An exported picture has done its work: at once when nobody took it,
    // else once the receiver has had time to read it.
    ExportFiles::removeLater(dragged, action == Qt::IgnoreAction ? 0 : DroppedExportLifetimeMs);
    if (!self)
        return;
    drag->deleteLater();
    draggingEnded(action);
}

void AnnotateContentDraggingView::draggingEnded(Qt::DropAction action)
{
    // Keeps setting and restoring the cursor balanced when this is called with no drag under way.
    if (m_dragging) {
        QApplication::restoreOverrideCursor();
        m_dragging = false;
    }
    m_lastDropAction = action;
    emit dragEnded(action);
    const bool copied = action == Qt::CopyAction;
    // With the handle as its context the timer dies with it, and the delegate is read when it
    // fires, so one cleared in the meantime is not called.
    QTimer::singleShot(FocusBackDelayMs, this, [this, copied] {
        if (m_delegate)
            m_delegate->toggleWindowFocus(true, copied);
    });
}
