/*
 * Builds the frameless, stay-on-top window that holds the drawings and reports its closing through
 * a callback set by its owner.
 */
#include "recordings/panels/VeskRecordingAnnotationCanvasWindow.h"

#include "recordings/panels/VeskRecordingAnnotationWindowController.h"

#include <QCloseEvent>

VeskRecordingAnnotationCanvasWindow::VeskRecordingAnnotationCanvasWindow(QWidget* parent)
    : QWidget(parent,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint)
{
    setWindowTitle(VeskRecordingAnnotationWindowController::CanvasWindowTitle);
    setObjectName(VeskRecordingAnnotationWindowController::CanvasWindowTitle);
    setAttribute(Qt::WA_ShowWithoutActivating);
}

void VeskRecordingAnnotationCanvasWindow::closeEvent(QCloseEvent* event)
{
    // An owner can empty the callback before deleting the window; otherwise it runs ahead of the
    // base class's handling.
    if (onClose)
        onClose();
    QWidget::closeEvent(event);
}
