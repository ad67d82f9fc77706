#pragma once

#include <QImage>
#include <QSizeF>

class QObject;
class QWidget;

// What a graphic needs of the editor window it lives in. The editor's window
// widget implements this next to QWidget; a graphic finds it by casting its
// window, so graphics do not depend on the editor's classes. Every answer may be
// "none" (null, zero) while the window is being set up or torn down.
class AnnotationWindow
{
public:
    virtual ~AnnotationWindow() = default;

    // The annotation document of the window (a Document); null without one.
    virtual QObject* annotationDocument() const = 0;
    // The canvas view the graphics are drawn in; null without one.
    virtual QWidget* canvasView() const = 0;
    // The magnification of the canvas's scroll view (1 = 100 %).
    virtual double canvasMagnification() const = 0;
    // Whether the window shows its content view controller (the canvas lies over
    // the centring image view); false while the content is not set up.
    virtual bool hasContentViewController() const = 0;
    // The frame size of the canvas controller's image view, which centres the image.
    virtual QSizeF imageViewSize() const = 0;
    // The pixelated copy of the document's base image, same point size as the
    // image (its devicePixelRatio gives pixels per point); null without one.
    virtual QImage pixelatedImage() const = 0;
    // The canvas's size in its own points; the canvas widget's size unless the
    // canvas is magnified.
    virtual QSizeF canvasSize() const;

    // The property a window carries when its interface is another object (a
    // QObject that also implements this interface).
    static inline const char* const hostProperty = "kivraAnnotationWindow";

    // The window interface of a widget (itself, or the object named by its
    // hostProperty), or null when it has none.
    static AnnotationWindow* of(const QWidget* window);
};
