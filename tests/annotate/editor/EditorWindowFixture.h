#pragma once

#include "annotate/canvas/Document.h"
#include "annotate/editor/AnnotateWindowController.h"
#include "annotate/editor/VeskAnnotateWindow.h"
#include "annotate/graphics/Graphic.h"
#include "annotate/graphics/GraphicHandles.h"
#include "annotate/graphics/Image.h"
#include "annotate/graphics/ShapeRectangle.h"
#include "drops/VSKDrop.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <memory>

// One editor window as the annotate manager opens it: the controller made with
// its window, viewer, toolbar and menus, given a drop and then a document over
// a white picture. The window is closed (without the document's question) and
// gone when the fixture ends.
struct EditorWindow
{
    QPointer<AnnotateWindowController> controller;
    QPointer<VeskAnnotateWindow> window;
    QPointer<Document> document;
    VSKDropRef drop;

    explicit EditorWindow(const QString& name = QStringLiteral("shot.png"), QSize picture = QSize(400, 300),
                          bool withDocument = true)
    {
        Graphic::registerDefaults();
        drop = VSKDrop::initWithDictionary({{"name", name}, {"slug", "s-" + name}, {"uuid", "u-" + name}});
        controller = AnnotateWindowController::instantiate();
        window = controller->annotateWindow();
        controller->setDrop(drop);
        if (!withDocument)
            return;
        auto* owned = new Document(controller);
        QImage image(picture, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        owned->setImage(std::make_unique<Image>(image));
        document = owned;
        controller->setDocument(owned);
        (void)QTest::qWaitForWindowExposed(window);
    }

    ~EditorWindow()
    {
        if (window) {
            window->closeWithoutAsking();
            (void)QTest::qWaitFor([this] { return window.isNull(); }, 5000);
        }
    }

    // A rectangle graphic of the colour over the canvas rectangle, added to the document.
    Graphic* addRectangle(const QRectF& r, const QColor& color = Qt::red)
    {
        auto* shape = new ShapeRectangle;
        GraphicHandles handles;
        handles[0] = r.topLeft();
        handles[1] = r.topRight();
        handles[2] = r.bottomRight();
        handles[3] = r.bottomLeft();
        shape->setHandles(handles);
        shape->setColor(color);
        document->insertGraphics({shape}, {static_cast<int>(document->graphics().size())});
        return shape;
    }
};

class EditorWindowTest : public KivraTest
{
};
