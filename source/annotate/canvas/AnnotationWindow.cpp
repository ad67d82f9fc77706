/*
 * Finds the editor interface behind a widget, asking the widget itself before the object in its
 * property, and gives a default size when there is no canvas.
 */
#include "annotate/canvas/AnnotationWindow.h"

#include <QVariant>
#include <QWidget>

QSizeF AnnotationWindow::canvasSize() const
{
    const QWidget* canvas = canvasView();
    return canvas ? QSizeF(canvas->size()) : QSizeF();
}

AnnotationWindow* AnnotationWindow::of(const QWidget* window)
{
    if (!window)
        return nullptr;
    if (auto* self = dynamic_cast<AnnotationWindow*>(const_cast<QWidget*>(window)))
        return self;
    return dynamic_cast<AnnotationWindow*>(window->property(hostProperty).value<QObject*>());
}
