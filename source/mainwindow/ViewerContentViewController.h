#pragma once

#include "AnnotateContentDraggingViewDelegate.h"
#include "AnnotationCanvasViewController.h"
#include "Document.h"
#include "VSKDrop.h"
#include "ZoomOptionsDelegate.h"

#include <QPointer>
#include <QSizeF>
#include <QUrl>
#include <QWidget>

#include <memory>

class AnnotateContentDraggingView;
class AnnotateContentSaveHandler;
class AnnotateContentViewControllerDelegate;
class AnnotationCanvasViewController;
class Document;
class QLabel;
class QPushButton;
class QHBoxLayout;
class ZoomOptionsView;
class ZoomToggle;
struct Notification;

// The content of an editor window: for the drop it shows, the middle of the
// window by kind (the annotation canvas for a picture or a fresh capture, a
// placeholder with a Download button for anything else), the left tool bar
// that holds the tool picker, undo and redo, the zoom buttons, toggle and
// popover, the drag-out image with its handle and the Share button. The window
// controller (which owns the drop and the document) sets itself as delegate and
// save delegate for pictures. Title header, collections, link actions and
// version history come later and have their places here (titleDropView).
class ViewerContentViewController : public QWidget,
                                    public AnnotateContentDraggingViewDelegate,
                                    public ZoomOptionsDelegate
{
    Q_OBJECT
public:
    static constexpr int MinZoomStep = -3;
    static constexpr int MaxZoomStep = 3;
    static constexpr int LeftToolBarWidth = 110;
    static constexpr int NarrowLeftToolBarWidth = 76;
    // Width beside the picture: the left tool bar plus the margins.
    static constexpr int ExtraContentWidth = 220;
    static constexpr int DragHandleWidth = 130;
    static constexpr int DragHandleHeight = 36;
    static constexpr int CollectionsRefreshDelayMs = 750;
    static inline const QString ShareTitle = QStringLiteral("Share");

    explicit ViewerContentViewController(QWidget* parent = nullptr);
    ~ViewerContentViewController() override;

    // ---- Called by the window controller
    // Builds the content on the first call (no drop and no delegate yet);
    // later calls only swap the drop and refresh the zoom controls.
    void setDrop(const VSKDropRef& drop);
    VSKDropRef drop() const { return m_drop.lock(); }
    void setDocument(Document* document);
    Document* document() const { return m_document; }
    // The document's picture plus ExtraContentWidth wide, as high as the picture.
    QSizeF desiredContentSize() const;
    void resetZoom();
    void validateUndoAndRedo();
    // The service created a drop; adopted when it is the shown drop (same folderId).
    void didCreateDrop(const VSKDropRef& drop);
    // The Share button: leaves fresh-capture mode and lets the save delegate save.
    void save(QObject* sender);

    AnnotateContentViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(AnnotateContentViewControllerDelegate* delegate) { m_delegate = delegate; }
    AnnotateContentSaveHandler* saveDelegate() const { return m_saveDelegate; }
    void setSaveDelegate(AnnotateContentSaveHandler* saveDelegate) { m_saveDelegate = saveDelegate; }

    // ---- State
    bool shouldSkipAlert() const { return m_shouldSkipAlert; }
    void setShouldSkipAlert(bool skip) { m_shouldSkipAlert = skip; }
    bool uploadFinished() const { return m_uploadFinished; }
    void setUploadFinished(bool finished) { m_uploadFinished = finished; }
    bool isFromAnnotate() const { return m_isFromAnnotate; }
    int counter() const { return m_counter; }
    double originalImageScale() const { return m_originalImageScale; }
    // The canvas has appeared with the current document and fitted its picture.
    bool canvasHasAppeared() const { return m_canvasAppeared; }
    unsigned toolBarType() const { return m_toolBarType; }
    void setToolBarType(unsigned type) { m_toolBarType = type; }

    // ---- Views
    AnnotationCanvasViewController* canvasViewController() const { return m_canvasViewController.get(); }
    QWidget* annotateContentView() const { return m_annotateContentView; }
    QWidget* leftToolBarContentView() const { return m_leftToolBarContentView; }
    int leftToolBarWidth() const;
    QWidget* titleDropView() const { return m_titleDropView; }
    QPushButton* saveDropButton() const { return m_saveDropButton; }
    QLabel* saveButtonImage() const { return m_saveButtonImage; }
    QLabel* dragImageView() const { return m_dragImageView; }
    AnnotateContentDraggingView* draggingView() const { return m_draggingView; }
    QPushButton* zoomInButton() const { return m_zoomInButton; }
    QPushButton* zoomOutButton() const { return m_zoomOutButton; }
    ZoomToggle* zoomToggle() const { return m_zoomToggle; }
    QPushButton* undoButton() const { return m_undoButton; }
    QPushButton* redoButton() const { return m_redoButton; }
    // The placeholder of a drop that is not a picture, if any.
    QWidget* placeholderView() const { return m_placeholderView; }
    // The zoom popover while it is open.
    ZoomOptionsView* zoomOptionsView() const;
    QWidget* zoomTools() const { return m_zoomTools; }

    // ---- Zoom
    void zoomIn();
    void zoomOut();
    void setScale();
    // Opens the zoom popover under the sender.
    void buttonClick(QWidget* sender);
    void didSelectPercentageWithMagnification(double magnification) override;
    // The toggle's title for a magnification: "125 %" for 1.257.
    static QString zoomTitleForMagnification(double magnification);
    static double magnificationForStep(int step, double originalScale);

    // ---- Undo and redo
    void undoButtonClicked();
    void redoButtonClicked();

    // ---- Dragging the picture out
    void imageForDraggingViewWithCompletion(const std::function<void(const QUrl& file)>& completion) override;
    void toggleWindowFocus(bool focus, bool close) override;
    // Moves the file to the same folder under the drop's name (one file name;
    // a failed move is ignored) and answers the new file's URL.
    QUrl urlWithNewDropNameFromURL(const QUrl& url) const;
    // The window becomes key (true) or resigns key (false): the drag image follows.
    void setDragImageEnabled(bool enabled);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // The canvas fits its picture when it first appears with a document.
    void showEvent(QShowEvent* event) override;

private:
    void buildViews();
    void buildContent(const VSKDropRef& drop);
    void addCanvas();
    void addPlaceholder(const VSKDropRef& drop);
    void configureShareButton();
    void refreshZoomControls();
    void magnificationChanged();
    void pusherDidCreateDrop(const Notification& notification);
    void canvasDidAppear();

    bool m_shouldSkipAlert = false;
    bool m_uploadFinished = false;
    bool m_isFromAnnotate = false;
    int m_counter = 0;
    std::weak_ptr<VSKDrop> m_drop;
    bool m_hasDrop = false;
    QPointer<Document> m_document;
    std::unique_ptr<AnnotationCanvasViewController> m_canvasViewController;
    AnnotateContentViewControllerDelegate* m_delegate = nullptr;
    AnnotateContentSaveHandler* m_saveDelegate = nullptr;
    unsigned m_toolBarType = 0;
    double m_originalImageScale = 1.0;
    double m_lastMagnification = 0;
    bool m_canvasAppeared = false;

    QWidget* m_titleDropView = nullptr;
    QWidget* m_annotateContentView = nullptr;
    QWidget* m_leftToolBarContentView = nullptr;
    QWidget* m_placeholderView = nullptr;
    QWidget* m_topBottomLine = nullptr;
    QPushButton* m_saveDropButton = nullptr;
    QLabel* m_saveButtonImage = nullptr;
    QLabel* m_dragImageView = nullptr;
    AnnotateContentDraggingView* m_draggingView = nullptr;
    QPushButton* m_zoomInButton = nullptr;
    QPushButton* m_zoomOutButton = nullptr;
    ZoomToggle* m_zoomToggle = nullptr;
    QPushButton* m_undoButton = nullptr;
    QPushButton* m_redoButton = nullptr;
    QPointer<QWidget> m_zoomTools;
};
