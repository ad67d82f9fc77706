#pragma once

#include <QLabel>
#include <QPointer>
#include <QSize>
#include <QUrl>

class AnnotateContentDraggingViewDelegate;
class QMimeData;

// A small drag handle: a press and drag on it hands out one file, the current
// annotated picture or the capture, as a single file-URL item. It asks its
// owner for the file when the drag starts and lets the owner step its window
// aside during the drag and come back 0.5 s after it. Made only in code, with
// zero size: the owner places it. Main thread.
class AnnotateContentDraggingView : public QLabel
{
    Q_OBJECT
public:
    static constexpr int FocusBackDelayMs = 500;
    // How long a dropped export stays for the receiver to read it.
    static constexpr int DroppedExportLifetimeMs = 60 * 1000;
    static inline const QString DragStartedEvent = QStringLiteral("Annotations drag started");

    explicit AnnotateContentDraggingView(AnnotateContentDraggingViewDelegate* delegate = nullptr,
                                         QWidget* parent = nullptr);
    ~AnnotateContentDraggingView() override;

    AnnotateContentDraggingViewDelegate* delegate() const { return m_delegate; }
    // The owner must clear it (or destroy the handle) before it goes away.
    void setDelegate(AnnotateContentDraggingViewDelegate* delegate) { m_delegate = delegate; }
    QUrl draggingUrl() const { return m_draggingUrl; }

    // The MIME types a drag offers: the file-URL type only.
    static QStringList writableTypes();
    // The data of one drag: asks the delegate for the file (only an answer
    // given during the call counts) and answers one file-URL item, or null when
    // there is no delegate or no file. Stores the file in draggingUrl.
    QMimeData* pasteboardData();
    // The drag image's size for a picture: 30 % of each side, at least 50.
    static QSize dragImageSizeForImageSize(const QSize& imageSize);
    // The drag image of the last dragged file, null when it is no picture.
    QPixmap dragImage() const;

    // The whole drag from a press: data, focus (false, false), analytics, the
    // drag itself, then draggingEnded with its result.
    void startDrag();
    // The end of a drag: the cursor comes back and, 0.5 s later, the delegate
    // gets (true, action == copy).
    void draggingEnded(Qt::DropAction action);
    // The last drag's result, for the owner and tests.
    Qt::DropAction lastDropAction() const { return m_lastDropAction; }

signals:
    // A drag from the handle ended, with what the receiver did (IgnoreAction:
    // it was dropped nowhere, or the press never became a drag).
    void dragEnded(Qt::DropAction action);

protected:
    // A press starts the drag; it never moves the window.
    void mousePressEvent(QMouseEvent* event) override;

private:
    AnnotateContentDraggingViewDelegate* m_delegate = nullptr;
    QUrl m_draggingUrl;
    bool m_dragging = false;
    Qt::DropAction m_lastDropAction = Qt::IgnoreAction;
};
