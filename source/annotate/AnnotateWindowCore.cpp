/*
 * Holds what an editor window works with (document, canvas controller, tool picker and selection)
 * and passes questions about the canvas on to them. The window carries a pointer to this object in
 * a dynamic property, which forWindow reads. Storing a selection and announcing it are separate
 * steps, and setSelectionIndexes does both in that order. Queries made before a document or canvas
 * controller is set return null, empty or 1.0.
 */
#include "AnnotateWindowCore.h"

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

// The window becomes the QObject parent and deletes this object with itself. A null window is
// accepted; the object then has no parent and can't be found through forWindow.
AnnotateWindowCore::AnnotateWindowCore(QWidget* window) : QObject(window), m_window(window)
{
    if (window)
        window->setProperty(hostProperty, QVariant::fromValue(static_cast<QObject*>(this)));
}

AnnotateWindowCore::~AnnotateWindowCore()
{
    // Keeps forWindow from returning a deleted object while the window lives on.
    if (m_window)
        m_window->setProperty(hostProperty, QVariant());
}

AnnotateWindowCore* AnnotateWindowCore::forWindow(const QWidget* window)
{
    if (!window)
        return nullptr;
    // The checked cast gives null if the property is unset or holds some other class.
    return qobject_cast<AnnotateWindowCore*>(window->property(hostProperty).value<QObject*>());
}

void AnnotateWindowCore::setSelectionIndexes(const QList<int>& indexes)
{
    storeSelectionIndexes(indexes);
    postSelectionIndexesChanged();
}

// Keeps the indexes ascending and without duplicates, so {5, 2, 5} is stored as {2, 5}. It
// notifies nobody: a caller that uses it directly has to call postSelectionIndexesChanged itself
// once observers may look.
void AnnotateWindowCore::storeSelectionIndexes(const QList<int>& indexes)
{
    QList<int> sorted = indexes;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    m_selectionIndexes = sorted;
}

void AnnotateWindowCore::postSelectionIndexesChanged()
{
    // The notification carries this object, so observers can tell which window's selection
    // changed.
    NotificationCenter::defaultCenter().post(SelectionIndexesChangedNotification,
                                             QVariant::fromValue(static_cast<QObject*>(this)));
}

VSKAnnotationToolPicker* AnnotateWindowCore::annotationToolPicker() const
{
    return m_toolPicker;
}

void AnnotateWindowCore::setAnnotationToolPicker(VSKAnnotationToolPicker* picker)
{
    m_toolPicker = picker;
}

Document* AnnotateWindowCore::document() const
{
    return m_document;
}

void AnnotateWindowCore::setDocument(Document* document)
{
    m_document = document;
}

AnnotationCanvasViewController* AnnotateWindowCore::canvasViewController() const
{
    return m_canvasController;
}

void AnnotateWindowCore::setCanvasViewController(AnnotationCanvasViewController* controller)
{
    m_canvasController = controller;
}

QObject* AnnotateWindowCore::annotationDocument() const
{
    return m_document.data();
}

QWidget* AnnotateWindowCore::canvasView() const
{
    return m_canvasController ? m_canvasController->canvasView() : nullptr;
}

double AnnotateWindowCore::canvasMagnification() const
{
    return m_canvasController ? m_canvasController->scrollView()->magnification() : 1.0;
}

bool AnnotateWindowCore::hasContentViewController() const
{
    return m_canvasController != nullptr;
}

QSizeF AnnotateWindowCore::imageViewSize() const
{
    if (!m_canvasController || !m_canvasController->imageView())
        return {};
    return m_canvasController->imageView()->frameSize();
}

QImage AnnotateWindowCore::pixelatedImage() const
{
    // A null image stands for both a missing document and a document without an image.
    return m_document && m_document->image() ? m_document->image()->pixelatedImage() : QImage();
}

QSizeF AnnotateWindowCore::canvasSize() const
{
    return m_canvasController ? m_canvasController->canvasView()->pointSize() : QSizeF();
}
