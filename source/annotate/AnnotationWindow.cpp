/*
 * Finds a widget's AnnotationWindow side by its runtime type, or null.
 */
#include "AnnotationWindow.h"

#include <QWidget>

AnnotationWindow* AnnotationWindow::of(const QWidget* window)
{
    return dynamic_cast<AnnotationWindow*>(const_cast<QWidget*>(window));
}
