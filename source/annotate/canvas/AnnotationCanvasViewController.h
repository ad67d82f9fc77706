#pragma once

#include "annotate/canvas/AnnotateCanvasViewDelegate.h"
#include "annotate/canvas/AnnotateImageView.h"
#include "annotate/canvas/Document.h"
#include "annotate/graphics/Crop.h"
#include "annotate/graphics/Graphic.h"

#include <QImage>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <memory>

class AnnotateCanvasView;
class AnnotateImageView;
class AnnotateScrollView;
class AnnotateWindowCore;
class Crop;
class Document;
class Graphic;
class QCursor;
class QKeyEvent;
class QMouseEvent;
class QWidget;
class Selection;
class Text;
class UndoManager;
struct Notification;

// The controller of the annotation canvas: it builds the scroll view with the
// picture and the canvas over it, binds a document to them, and turns mouse,
// key and menu input into edits of the document's graphics (each gesture one
// undo step), applies crops and grows the picture to the graphics. The
// selection and the current tool are the window controller's and its tool
// picker's; this controller reads and sets them there.
//
// Without a base picture the canvas serves drawing on a recording: no scrolling,
// and drawings fade away after "RecordingAnnotationFadeOutTime".
class AnnotationCanvasViewController : public QObject, public AnnotateCanvasViewDelegate
{
    Q_OBJECT
public:
    // What the current drag does.
    enum PanType
    {
        PanNone = 0,
        PanCreate = 1,
        PanResize = 2,
        PanMove = 3,
        PanRubberBand = 4,
        PanCropCreate = 5,
        PanCropResize = 6,
        PanCropMove = 7,
    };

    explicit AnnotationCanvasViewController(QObject* parent = nullptr);
    ~AnnotationCanvasViewController() override;

    // ---- Views and binding
    // The root view (the scroll view), built on first use.
    QWidget* view();
    AnnotateScrollView* scrollView();
    QWidget* containerDocumentView() const { return m_container; }
    AnnotateCanvasView* canvasView();
    AnnotateImageView* imageView() const { return m_imageView; }
    QImage originalImage() const { return m_originalImage; }
    Document* document() const { return m_document; }
    // Attaches a document (the host keeps it) or, with null, detaches it.
    void setDocument(Document* document);
    // The first magnification: the picture fits the window.
    void fitImage();
    // Sizes the container once the view is shown (hosts call it when the view appears).
    void viewDidAppear();

    // Set by the drawing-on-recording host; otherwise the window's controller counts.
    AnnotateWindowCore* annotateWindowController() const;
    void setAnnotateWindowCore(AnnotateWindowCore* controller);
    AnnotateWindowCore* windowController() const;

    // ---- Editing state
    int panType() const { return m_panType; }
    bool isMouseDown() const { return m_isMouseDown; }
    Text* text() const;
    Graphic* creatingGraphic() const { return m_creatingGraphic; }
    Selection* selection() const { return m_selection.get(); }
    Crop* crop() const { return m_crop; }
    QList<int> selectionIndexes() const;
    void setSelectionIndexes(const QList<int>& indexes);
    QList<Graphic*> selectedGraphics() const;
    void deSelectAllGraphics();
    int currentTool() const;

    // ---- Mouse (points in the canvas, y up)
    void mouseDown(const QPointF& point, int clickCount, Qt::KeyboardModifiers modifiers);
    void mouseDragged(const QPointF& point);
    void mouseUp();
    void mouseMoved(const QPointF& point);
    // The class name of the graphic a tool draws ("Crop" for the crop tool);
    // empty for none.
    static QString graphicClassForTool(int tool);
    static std::unique_ptr<Graphic> makeGraphic(const QString& className);
    bool blockGraphicsCreationOnMouseDown(bool override) const;
    bool checkIfPointIsInZoomRect(const QPointF& point) const;
    void checkAndSetMouseCursor();

    // ---- Keys and commands
    // Answers whether the key was used.
    bool keyDown(QKeyEvent* event);
    // The single-key tool shortcuts of the tools' labels.
    bool selectToolForKey(const QKeyEvent* event);
    void deleteSelection();
    void cancelOperation();
    void selectAll();
    void moveLeft(bool shift);
    void moveRight(bool shift);
    void moveUp(bool shift);
    void moveDown(bool shift);
    void undo();
    // The editing commands "selectAll", "delete" and any other name.
    bool validateMenuItem(const QString& action) const;
    void moveGraphic(Graphic* graphic, int from, int to);
    void startEditingText(Text* text);
    void stopEditingText();
    void createCenteredText(const QString& string);
    void addTextToLastArrow(const QString& string);
    void createCenteredEmojiTextWithString(const Notification& notification);
    void drawImage(const QImage& image, const QPointF& point) override;

    // ---- Crop and growth
    void doCrop();
    void stopCrop();
    QRectF currentImageRectPosition() const;
    void resizeCrop();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadView();
    void layoutViews();
    void setCreatingGraphic(Graphic* graphic);
    void setText(Text* text);
    void setCrop(Crop* crop);
    void setSelection(std::unique_ptr<Selection> selection);
    UndoManager* undoManager() const;
    QPointF pointFromEvent(const QMouseEvent* event) const;
    QPointF currentMouseLocation() const;
    void setCanvasCursor(const QCursor& cursor);
    void graphicsInserted(const QList<Graphic*>& graphics);
    void graphicsRemoved(const QList<Graphic*>& graphics);
    void startObservingGraphics(const QList<Graphic*>& graphics);
    void stopObservingGraphics(const QList<Graphic*>& graphics);
    void selectionIndexesChanged(const Notification& notification);
    void currentToolChanged(const Notification& notification);
    void fadeOut(Graphic* graphic);
    void insertGraphic(Graphic* graphic);
    void positionTextView();
    void bringWindowToFront();
    void nudge(const QPointF& delta);

    int m_resizeHandle = -1;
    int m_panType = PanNone;
    QPointF m_mouseLocation;
    bool m_isMouseDown = false;
    bool m_overrideCreationBlock = false;
    QImage m_originalImage;
    QPointer<Document> m_document;
    QPointer<AnnotateScrollView> m_scrollView;
    QPointer<QWidget> m_container;
    QPointer<AnnotateImageView> m_imageView;
    QPointer<AnnotateCanvasView> m_canvasView;
    QPointer<Crop> m_crop;
    QPointer<AnnotateWindowCore> m_annotateWindowController;
    QPointer<Text> m_text;
    QPointer<Graphic> m_creatingGraphic;
    std::unique_ptr<Selection> m_selection;
    QPointer<QWidget> m_cropPreviousFocus;
    bool m_imageViewAutoresizes = true;
    QSizeF m_imageViewSize;
};
