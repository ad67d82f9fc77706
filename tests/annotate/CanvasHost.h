#pragma once

#include "annotate/canvas/AnnotateCanvasView.h"
#include "annotate/canvas/AnnotateScrollView.h"
#include "annotate/canvas/AnnotateWindowCore.h"
#include "annotate/canvas/AnnotationCanvasViewController.h"
#include "annotate/canvas/Document.h"
#include "annotate/canvas/UndoManager.h"
#include "annotate/controls/VSKAnnotationToolPicker.h"
#include "annotate/graphics/Graphic.h"
#include "annotate/graphics/Image.h"
#include "foundation/MainThreadMarks.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

// A canvas controller hosted in a plain window with its window controller, tool
// picker and a document over a white picture, shown offscreen and fitted. The
// helpers send mouse and key events to the canvas widget at canvas points (y up).
struct CanvasHost
{
    QWidget window;
    AnnotateWindowCore* controller = new AnnotateWindowCore(&window);
    VSKAnnotationToolPicker picker;
    Document document;
    AnnotationCanvasViewController canvas;

    explicit CanvasHost(QSize image = QSize(1000, 600), QSize windowSize = QSize(1440, 900),
                        bool withImage = true)
    {
        Graphic::registerDefaults();
        window.resize(windowSize);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(canvas.view());
        // The picker builds its segments once it has a parent; it stays hidden.
        picker.setParent(&window);
        picker.hide();
        controller->setAnnotationToolPicker(&picker);
        controller->setDocument(&document);
        controller->setCanvasViewController(&canvas);
        if (withImage) {
            QImage picture(image, QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::white);
            document.setImage(std::make_unique<Image>(picture));
        }
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
        canvas.setDocument(&document);
        canvas.viewDidAppear();
        view()->setIsFirstResponder(true);
        settle();
    }

    AnnotateCanvasView* view() { return canvas.canvasView(); }
    UndoManager* undo() { return document.undoManager(); }
    QList<Graphic*> graphics() const { return document.graphics(); }
    // Runs what the last step queued (the undo group of the turn closes).
    static void settle() { EXPECT_TRUE(MainThreadMarks::waitForQueued()); }

    QPointF widgetPoint(QPointF p) { return view()->toWidget(QRectF(p, QSizeF(0, 0))).topLeft(); }
    void mouse(QEvent::Type type, QPointF p, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPointF local = widgetPoint(p);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        QMouseEvent event(type, local, view()->mapToGlobal(local), button, buttons, modifiers);
        QApplication::sendEvent(view(), &event);
    }
    void press(QPointF p, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonPress, p, modifiers);
    }
    void move(QPointF p) { mouse(QEvent::MouseMove, p); }
    void release(QPointF p) { mouse(QEvent::MouseButtonRelease, p); }
    void click(QPointF p, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        press(p, modifiers);
        release(p);
        settle();
    }
    void doubleClick(QPointF p)
    {
        click(p);
        mouse(QEvent::MouseButtonDblClick, p);
        release(p);
        settle();
    }
    // Press, two moves and release; one gesture.
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        press(from, modifiers);
        move((from + to) / 2);
        move(to);
        release(to);
        settle();
    }
    // Draws with a tool and answers the new top graphic of its layer.
    Graphic* draw(int tool, QPointF from, QPointF to)
    {
        picker.setCurrentTool(tool);
        const QList<Graphic*> before = graphics();
        drag(from, to);
        for (Graphic* graphic : graphics())
            if (!before.contains(graphic))
                return graphic;
        return nullptr;
    }
    bool key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(view(), &event);
        // Releasing leaves no modifier held for the next case.
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(view(), &up);
        QKeyEvent reset(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier);
        QApplication::sendEvent(&window, &reset);
        return event.isAccepted();
    }
    int indexOf(Graphic* graphic) const { return graphics().indexOf(graphic); }
    QList<int> selection() const { return controller->selectionIndexes(); }
};
