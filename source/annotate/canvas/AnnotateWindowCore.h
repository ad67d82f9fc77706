#pragma once

#include "annotate/canvas/AnnotationWindow.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class AnnotationCanvasViewController;
class Document;
class VSKAnnotationToolPicker;
class QFont;

// The part of an editor window's controller that the canvas needs: it owns the
// selection (indexes into the document's graphics, ascending), knows the tool
// picker, the document and the canvas controller, and answers the graphics'
// questions about their window. It lives as a child of its window, and the
// window finds it again (forWindow), so any widget can host a canvas. The editor
// window's AnnotateWindowController (annotate/editor) builds on it.
class AnnotateWindowCore : public QObject, public AnnotationWindow
{
    Q_OBJECT
public:
    static inline const QString SelectionIndexesChangedNotification =
        QStringLiteral("kSelectionIndexesChangedNotification");

    explicit AnnotateWindowCore(QWidget* window);
    ~AnnotateWindowCore() override;

    // The controller of a window, or null when it has none.
    static AnnotateWindowCore* forWindow(const QWidget* window);

    QWidget* window() const { return m_window; }

    QList<int> selectionIndexes() const { return m_selectionIndexes; }
    // Stores the indexes (sorted, without repeats) and posts
    // "kSelectionIndexesChangedNotification" with this controller as object.
    // An editor window's controller updates its controls in between.
    virtual void setSelectionIndexes(const QList<int>& indexes);

    VSKAnnotationToolPicker* annotationToolPicker() const;
    void setAnnotationToolPicker(VSKAnnotationToolPicker* picker);
    Document* document() const;
    void setDocument(Document* document);
    AnnotationCanvasViewController* canvasViewController() const;
    void setCanvasViewController(AnnotationCanvasViewController* controller);

    // Choices of the size popover and the font panel for the selected graphics
    // that take "size"; each also becomes the default for later graphics.
    // Alignment and font reach text graphics only; a text size of 3 or less is
    // a size step.
    virtual void changeGraphicSizeWithValue(double value, bool isText);
    virtual void changeGraphicAlignmentWithValue(double value);
    virtual void changeTextFont(const QFont& font);

    // AnnotationWindow
    QObject* annotationDocument() const override;
    QWidget* canvasView() const override;
    double canvasMagnification() const override;
    bool hasContentViewController() const override;
    QSizeF imageViewSize() const override;
    QImage pixelatedImage() const override;
    QSizeF canvasSize() const override;

protected:
    void storeSelectionIndexes(const QList<int>& indexes);
    void postSelectionIndexesChanged();

private:
    QPointer<QWidget> m_window;
    QList<int> m_selectionIndexes;
    QPointer<VSKAnnotationToolPicker> m_toolPicker;
    QPointer<Document> m_document;
    QPointer<AnnotationCanvasViewController> m_canvasController;
};
