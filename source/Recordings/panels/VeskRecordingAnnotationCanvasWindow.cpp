/*
 * A frameless, shadowless tool window that stays on top and reports its closing through onClose.
 */
#include "VeskRecordingAnnotationCanvasWindow.h"

#include "VeskRecordingAnnotationWindowController.h"

#include <QCloseEvent>

VeskRecordingAnnotationCanvasWindow::VeskRecordingAnnotationCanvasWindow(QWidget* parent)
    : QWidget(parent,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint)
{
    setWindowTitle(VeskRecordingAnnotationWindowController::CanvasWindowTitle);
    setObjectName(VeskRecordingAnnotationWindowController::CanvasWindowTitle);
    // Without this, showing the canvas would take activation from the window in use.
    setAttribute(Qt::WA_ShowWithoutActivating);
}

void VeskRecordingAnnotationCanvasWindow::closeEvent(QCloseEvent* event)
{
    // The callback is optional and runs before the base class handles the event.
    if (onClose)
        onClose();
    QWidget::closeEvent(event);
}
