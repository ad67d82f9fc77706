/*
 * Holds what belongs to one annotation window: its document, canvas controller, tool picker and
 * selection. It hangs itself on the window as a property, so code that has only the widget can
 * find it with forWindow. A new selection is put in order, stored and then announced. The change
 * methods look up the stored indexes in the document, give the value to the graphics that take it
 * and write it to the user defaults. Questions about the canvas are passed on to the controller or
 * the document, with null, an empty value or 1.0 as the answer while there is none.
 */
#include "annotate/canvas/AnnotateWindowCore.h"

#include "annotate/canvas/AnnotateCanvasView.h"
#include "annotate/canvas/AnnotateImageView.h"
#include "annotate/canvas/AnnotateScrollView.h"
#include "annotate/canvas/AnnotationCanvasViewController.h"
#include "annotate/canvas/Document.h"
#include "annotate/controls/VSKAnnotationToolPicker.h"
#include "annotate/graphics/Graphic.h"
#include "annotate/graphics/Image.h"
#include "annotate/graphics/Text.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QFont>
#include <QWidget>

#include <algorithm>

AnnotateWindowCore::AnnotateWindowCore(QWidget* window) : QObject(window), m_window(window)
{
    // Stored as a plain QObject pointer, the same type forWindow reads back; a different type on
    // either side would make the lookup fail.
    if (window)
        window->setProperty(hostProperty, QVariant::fromValue(static_cast<QObject*>(this)));
}

AnnotateWindowCore::~AnnotateWindowCore()
{
    // Clears the property so that forWindow cannot return a destroyed object while the window
    // still exists.
    if (m_window)
        m_window->setProperty(hostProperty, QVariant());
}

AnnotateWindowCore* AnnotateWindowCore::forWindow(const QWidget* window)
{
    if (!window)
        return nullptr;
    // An unset property yields a null pointer, and the cast turns an object of another class into
    // null as well.
    return qobject_cast<AnnotateWindowCore*>(window->property(hostProperty).value<QObject*>());
}

void AnnotateWindowCore::setSelectionIndexes(const QList<int>& indexes)
{
    // Stored before the notification goes out, so receivers that read the selection get the new
    // one. It is posted even when the indexes are the same as before.
    storeSelectionIndexes(indexes);
    postSelectionIndexesChanged();
}

void AnnotateWindowCore::storeSelectionIndexes(const QList<int>& indexes)
{
    QList<int> sorted = indexes;
    // unique removes only neighbouring duplicates, so sorting has to come first: 3, 1, 3 becomes
    // 1, 3, 3 and then 1, 3.
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    m_selectionIndexes = sorted;
}

void AnnotateWindowCore::postSelectionIndexesChanged()
{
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
    return m_document && m_document->image() ? m_document->image()->pixelatedImage() : QImage();
}

QSizeF AnnotateWindowCore::canvasSize() const
{
    return m_canvasController ? m_canvasController->canvasView()->pointSize() : QSizeF();
}

namespace {

// The selected graphics that take "size", as the controls see them.
QList<Graphic*> sizeableSelection(const Document* document, const QList<int>& indexes)
{
    QList<Graphic*> graphics;
    if (!document)
        return graphics;
    const QList<Graphic*> all = document->graphics();
    for (const int index : indexes) {
        // value gives null for an index outside the list, so indexes left over from graphics since
        // removed are skipped instead of read out of range.
        Graphic* graphic = all.value(index);
        if (graphic && graphic->keyPathsForSettableValues().contains(Graphic::sizeKey))
            graphics.append(graphic);
    }
    return graphics;
}

// Alignment, font and text size reach graphics whose class is exactly Text.
Text* exactText(Graphic* graphic)
{
    // Comparing the meta-object, unlike qobject_cast, also turns away classes derived from Text;
    // the static cast relies on this match.
    return graphic->metaObject() == &Text::staticMetaObject ? static_cast<Text*>(graphic) : nullptr;
}

} // namespace

void AnnotateWindowCore::changeGraphicAlignmentWithValue(double value)
{
    for (Graphic* graphic : sizeableSelection(m_document, m_selectionIndexes)) {
        if (auto* text = exactText(graphic))
            text->setValueForKey(QStringLiteral("fontAlignment"), value);
    }
    // Written whether or not a selected graphic took the value.
    UserDefaults::standard().setObject(QStringLiteral("fontAlignment"), value);
}

void AnnotateWindowCore::changeTextFont(const QFont& font)
{
    // Expects a font sized in points, since Qt answers -1 for one sized in pixels.
    const double pointSize = font.pointSizeF();
    for (Graphic* graphic : sizeableSelection(m_document, m_selectionIndexes)) {
        if (auto* text = exactText(graphic)) {
            text->setValueForKey(QStringLiteral("fontName"), font.family());
            text->setValueForKey(Graphic::sizeKey, pointSize);
            text->setFontSize(pointSize);
        }
    }
    UserDefaults::standard().setObject(QStringLiteral("fontName"), font.family());
    UserDefaults::standard().setObject(QStringLiteral("fontSize"), pointSize);
}

void AnnotateWindowCore::changeGraphicSizeWithValue(double value, bool isText)
{
    // Fetched once for both cases: text sizes go to exact Text graphics only, other sizes to all
    // that take the size key, Text among them.
    const QList<Graphic*> graphics = sizeableSelection(m_document, m_selectionIndexes);
    if (isText) {
        for (Graphic* graphic : graphics) {
            if (auto* text = exactText(graphic))
                text->setFontSize(value);
        }
        // Text sizes have their own default. A value up to 3 counts as a step and is stored as the
        // font size fontSizeForSize gives for it; 24 is stored as 24.
        UserDefaults::standard().setObject(QStringLiteral("fontSize"),
                                           value <= 3 ? Text::fontSizeForSize(value) : value);
        return;
    }
    for (Graphic* graphic : graphics)
        graphic->setValueForKey(Graphic::sizeKey, value);
    UserDefaults::standard().setObject(Graphic::sizeKey, value);
}
