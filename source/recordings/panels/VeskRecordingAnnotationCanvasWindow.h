#pragma once

#include <QWidget>

#include <functional>

// The window the drawings lie in while a recording runs, titled
// "AnnotateCanvasWindow": frameless, above other windows, never in the taskbar,
// not movable. Its owner shapes it and decides whether it takes the pointer.
class VeskRecordingAnnotationCanvasWindow : public QWidget
{
    Q_OBJECT
public:
    explicit VeskRecordingAnnotationCanvasWindow(QWidget* parent = nullptr);

    // Run when the window closes.
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent* event) override;
};
