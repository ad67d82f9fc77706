#pragma once

#include "drops/VSKDrop.h"

#include <QUrl>

#include <functional>

class Document;
class QObject;
class QWidget;

// What a drop viewer asks of its editor window's controller (set for pictures
// and fresh captures only). The editor library implements it; the viewer never
// links that library.
class AnnotateContentViewControllerDelegate
{
public:
    virtual ~AnnotateContentViewControllerDelegate() = default;
    // Editor actions 1 to 13; the completion receives the drop the action worked on.
    virtual void prepareForAction(unsigned action, QObject* sender,
                                  const std::function<void(const VSKDropRef& drop)>& completion) = 0;
    // The viewer's Return key.
    virtual void enterTapped() = 0;
    virtual void optionallyCloseWindow() = 0;
    // Whether the document holds content the service does not have yet.
    virtual bool shouldUploadNewContent() const = 0;
    // Exports the document and hands the file to the block (not called after an
    // export error).
    virtual void prepareForDragging(const std::function<void(const QUrl& file)>& block) = 0;
    virtual Document* currentDocument() const = 0;
    // The editor buttons the viewer passes on; an editor that has none of
    // these controls leaves them empty.
    virtual void showResizeMenuTapped(QWidget* sender) { (void)sender; }
    virtual void showColorPopoverTapped(QWidget* sender) { (void)sender; }
    virtual void changeGraphicsSizeTapped(QWidget* sender) { (void)sender; }
};
