// The colour control in step with the selection.
#include "annotate/editor/AnnotateWindowController.h"

#include "annotate/archive/ArchivedColor.h"
#include "annotate/canvas/Document.h"
#include "annotate/controls/ColorPickerButton.h"
#include "annotate/controls/VSKAnnotationToolPicker.h"
#include "annotate/graphics/Graphic.h"
#include "platform/UserDefaults.h"

#include <QColor>
#include <QTimer>

// Keeps the colour controls in step with the selected graphics. updateControls gets the selection
// from selectedGraphicsForControls, keeps the graphics that accept a colour, and settles on one
// colour from them, or on the stored default when none accepts one. The result goes through the
// event loop to setColorControlValue, which writes it to the picker's button and the toolbar's. A
// selection that no longer fits the document comes back as nullopt, which updateControls treats
// like an empty one.
std::optional<QList<Graphic*>> AnnotateWindowController::selectedGraphicsForControls() const
{
    const Document* document = currentDocument();
    if (!document)
        return std::nullopt;
    const QList<Graphic*> graphics = document->graphics();
    const QList<int> indexes = selectionIndexes();
    // Testing the last index covers the others as long as the indexes ascend: with three graphics,
    // {0, 3} is refused because 3 >= 3.
    if (!indexes.isEmpty() && indexes.last() >= graphics.size())
        return std::nullopt;
    QList<Graphic*> selected;
    for (int index : indexes)
        selected.append(graphics.at(index));
    return selected;
}

void AnnotateWindowController::updateControls()
{
    const QString keyPath = Graphic::colorKey;
    const std::optional<QList<Graphic*>> selected = selectedGraphicsForControls();
    QList<Graphic*> candidates;
    if (selected) {
        for (Graphic* graphic : *selected) {
            if (graphic->keyPathsForSettableValues().contains(keyPath))
                candidates.append(graphic);
        }
    }
    std::optional<QColor> value;
    if (!candidates.isEmpty()) {
        // One distinct colour is shown; several leave the control as it is.
        QList<QColor> distinct;
        for (const Graphic* graphic : std::as_const(candidates)) {
            const QColor color = graphic->valueForKey(keyPath).value<QColor>();
            if (!distinct.contains(color))
                distinct.append(color);
        }
        // A red and a blue graphic make two entries, so value stays empty and the check further
        // down returns without touching the controls.
        if (distinct.size() == 1)
            value = distinct.first();
    } else {
        const QVariant stored = UserDefaults::standard().objectForKey(keyPath);
        if (stored.typeId() == QMetaType::QByteArray)
            value = ArchivedColor::unarchive(stored.toByteArray());
        else if (stored.canConvert<QColor>() && stored.value<QColor>().isValid())
            value = stored.value<QColor>();
    }
    if (!value || !value->isValid())
        return;
    // The control takes the colour on the next turn of the event loop.
    QPointer<AnnotateWindowController> self(this);
    // The lambda runs after this method has returned, so it takes its own copy of the colour.
    const QColor color = *value;
    QTimer::singleShot(0, this, [self, color] {
        if (self)
            self->setColorControlValue(color);
    });
}

void AnnotateWindowController::setColorControlValue(const QColor& color)
{
    if (VSKAnnotationToolPicker* picker = annotationToolPicker())
        picker->colorPickerButton()->setColor(color);
    if (m_toolbarColorButton)
        m_toolbarColorButton->setColor(color);
}
