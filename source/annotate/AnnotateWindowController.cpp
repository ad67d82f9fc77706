/*
 * Ties an editor window to its document, canvas controller and tool picker, and answers questions
 * about the canvas on their behalf. It publishes itself in a dynamic property of the window, so
 * code that holds only the widget reaches it through forWindow. The document and the canvas
 * controller may be unset, and the queries then return neutral values. Selection changes are
 * announced through the NotificationCenter.
 */
#include "AnnotateWindowController.h"

#include "AnnotateCanvasView.h"
#include "AnnotateImageView.h"
#include "AnnotateScrollView.h"
#include "AnnotationCanvasViewController.h"
#include "Document.h"
#include "Image.h"
#include "NotificationCenter.h"
#include "VSKAnnotationToolPicker.h"

#include <QWidget>

#include <algorithm>

AnnotateWindowController::AnnotateWindowController(QWidget* window) : QObject(window), m_window(window)
{
    // Stored as a plain QObject pointer, the same type that forWindow reads back; a QVariant
    // holding another pointer type might not convert.
    if (window)
        window->setProperty(hostProperty, QVariant::fromValue(static_cast<QObject*>(this)));
}

AnnotateWindowController::~AnnotateWindowController()
{
    // Matters when the controller is deleted before its window: the property would otherwise keep
    // a dangling pointer for forWindow to return.
    if (m_window)
        m_window->setProperty(hostProperty, QVariant());
}

AnnotateWindowController* AnnotateWindowController::forWindow(const QWidget* window)
{
    if (!window)
        return nullptr;
    // An unset property or an object of another class gives null.
    return qobject_cast<AnnotateWindowController*>(window->property(hostProperty).value<QObject*>());
}

void AnnotateWindowController::setSelectionIndexes(const QList<int>& indexes)
{
    QList<int> sorted = indexes;
    std::sort(sorted.begin(), sorted.end());
    // std::unique drops only neighbouring duplicates, hence the sort first: {3, 1, 3} becomes {1,
    // 3}.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    m_selectionIndexes = sorted;
    // Posted after the new indexes are stored, so observers read the new selection. It is posted
    // even when the selection is the same as before.
    NotificationCenter::defaultCenter().post(SelectionIndexesChangedNotification,
                                             QVariant::fromValue(static_cast<QObject*>(this)));
}

VSKAnnotationToolPicker* AnnotateWindowController::annotationToolPicker() const
{
    return m_toolPicker;
}

void AnnotateWindowController::setAnnotationToolPicker(VSKAnnotationToolPicker* picker)
{
    m_toolPicker = picker;
}

Document* AnnotateWindowController::document() const
{
    return m_document;
}

void AnnotateWindowController::setDocument(Document* document)
{
    m_document = document;
}

AnnotationCanvasViewController* AnnotateWindowController::canvasViewController() const
{
    return m_canvasController;
}

void AnnotateWindowController::setCanvasViewController(AnnotationCanvasViewController* controller)
{
    m_canvasController = controller;
}

QObject* AnnotateWindowController::annotationDocument() const
{
    return m_document.data();
}

QWidget* AnnotateWindowController::canvasView() const
{
    return m_canvasController ? m_canvasController->canvasView() : nullptr;
}

double AnnotateWindowController::canvasMagnification() const
{
    // Without a canvas the scale is 1.0, so callers can multiply or divide by it.
    return m_canvasController ? m_canvasController->scrollView()->magnification() : 1.0;
}

bool AnnotateWindowController::hasContentViewController() const
{
    return m_canvasController != nullptr;
}

QSizeF AnnotateWindowController::imageViewSize() const
{
    if (!m_canvasController || !m_canvasController->imageView())
        return {};
    return m_canvasController->imageView()->frameSize();
}

QImage AnnotateWindowController::pixelatedImage() const
{
    return m_document && m_document->image() ? m_document->image()->pixelatedImage() : QImage();
}

QSizeF AnnotateWindowController::canvasSize() const
{
    return m_canvasController ? m_canvasController->canvasView()->pointSize() : QSizeF();
}
