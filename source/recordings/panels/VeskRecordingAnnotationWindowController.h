#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QTimer>

#include <functional>

#include "annotate/canvas/AnnotateWindowCore.h"
#include "annotate/canvas/AnnotationCanvasViewController.h"
#include "annotate/canvas/Document.h"
#include "annotate/controls/VSKAnnotationToolPicker.h"
#include "recordings/panels/VeskRecordingAnnotationCanvasWindow.h"
#include "recordings/panels/VeskRecordingAnnotationToolPanel.h"

#include <QScreen>
#include <QWidget>

// Drawing on the screen while a recording runs. The controller owns the canvas
// window "AnnotateCanvasWindow" (a frameless, stay-on-top window over the
// recorded area whose content is the annotation canvas in its recording mode,
// editing a document of its own), the canvas's window core, and the tool panel
// (its view(): the drawing tools of the picker over a rounded background) that
// the recording controller puts into the recording's panel window.
//
// The canvas window is passive (ordered front, the pointer passes through it)
// or drawing (it takes the pointer). Without a compositor a translucent window
// paints black, so the window is X-shaped to what it draws, its input shape is
// empty while passive, and it grabs the pointer while drawing.
//
// The recording controller drives it: prepareForRecordingOn and resetDocument
// at the start, setConfinementRect + toggleAnnotationWindowKeyStatus(true) +
// showPicker(true) to draw, showPicker(false) + toggleAnnotationWindowKeyStatus
// (false) + hideWindow to stop. Main thread only.
class VeskRecordingAnnotationWindowController : public QObject
{
    Q_OBJECT
public:
    static constexpr double minimumPanelWindowWidth = 394.0;
    static inline const QString CanvasWindowTitle = QStringLiteral("AnnotateCanvasWindow");
    static inline const QString AnnotationStartedEvent = QStringLiteral("video_annotation_started");
    static constexpr int PointerCheckMs = 40;
    static constexpr int ShapeDelayMs = 15;

    // Sends an analytics event for the signed-in user; tests replace it.
    static std::function<void(const QString& event)>& trackEvent();

    explicit VeskRecordingAnnotationWindowController(QObject* parent = nullptr);
    ~VeskRecordingAnnotationWindowController() override;

    // Drawing mode, one flag for the process.
    static bool isDrawing();
    static void setIsDrawing(bool drawing);

    // The tool panel, built on first use.
    QWidget* view();
    QWidget* canvasWindow();
    AnnotateWindowCore* canvasWC();
    void setCanvasWC(AnnotateWindowCore* controller);
    AnnotationCanvasViewController* canvas();
    VSKAnnotationToolPicker* picker();
    VeskRecordingAnnotationToolPanel* toolPanel();
    // What the canvas window shows now, in window coordinates.
    QRegion drawnRegion();
    Document* fakeDocument() const { return m_fakeDocument; }

    // The canvas passive over the screen (its full frame when no confinement).
    void prepareForRecordingOn(QScreen* screen);
    // Resets the drawing and confines the canvas; an empty rectangle means the
    // screen's available area (the stored value stays as given).
    void setConfinementRect(const QRect& rect, QScreen* screen);
    QRect confinementRect() const { return m_confinementRect; }
    void setConfinementRect(const QRect& rect) { m_confinementRect = rect; }
    void resetDocument();
    // True: the canvas takes the pointer (drawing); false: click-through.
    void toggleAnnotationWindowKeyStatus(bool drawing);
    void showPicker(bool show);
    void hidePickers();
    void hideWindow();

    bool documentWasAnnotated() const { return m_documentWasAnnotated; }
    void setDocumentWasAnnotated(bool annotated) { m_documentWasAnnotated = annotated; }

    // Whether the canvas takes the pointer now (drawing), for the panel and tests.
    bool isTakingPointer() const { return m_takingPointer; }

    // The canvas window is closing: as toggleAnnotationWindowKeyStatus(false).
    void windowWillClose();

private:
    void ensureCanvasWindow();
    void resetDocumentWithWindow(QWidget* window);
    void applyFrame(const QRect& frame);
    void updateToolsMenu(bool drawing);
    void scheduleShapeUpdate();
    void updateShape();
    void followPointer();
    void releasePointer();
    bool eventFilter(QObject* watched, QEvent* event) override;

    bool m_documentWasAnnotated = false;
    QRect m_confinementRect;
    QPointer<Document> m_fakeDocument;
    QPointer<VeskRecordingAnnotationCanvasWindow> m_canvasWindow;
    QPointer<AnnotateWindowCore> m_canvasWC;
    QPointer<AnnotationCanvasViewController> m_canvas;
    // The canvas view this controller watches (its events shape the window).
    QPointer<QObject> m_watchedCanvas;
    QPointer<VSKAnnotationToolPicker> m_picker;
    QPointer<VeskRecordingAnnotationToolPanel> m_view;
    bool m_takingPointer = false;
    bool m_pointerGrabbed = false;
    QTimer m_pointerTimer;
    QTimer m_shapeTimer;
    bool m_renderingShape = false;
};
