// Saving, copying and sharing the annotated content: the least form the window
// needs until the editor actions are complete.
#include "AnnotateWindowController.h"

#include "AnnotationCanvasViewController.h"
#include "Document.h"
#include "Log.h"

void AnnotateWindowController::prepareForAction(unsigned action, QObject*, const DropCompletion&)
{
    Log::info(QStringLiteral("[annotate] Action %1 asked").arg(action));
}

void AnnotateWindowController::enterTapped() {}

void AnnotateWindowController::optionallyCloseWindow() {}

bool AnnotateWindowController::shouldUploadNewContent() const
{
    const Document* document = currentDocument();
    return document && (document->isDocumentEdited() || document->createdFromAnnotate());
}

void AnnotateWindowController::prepareForDragging(const std::function<void(const QUrl&)>&) {}

void AnnotateWindowController::saveTapped(bool) {}

void AnnotateWindowController::saveAndClose() {}

void AnnotateWindowController::processAnnotationContentForUpload(const QStringList*, const QVariant&,
                                                                 const UploadCompletion&, int)
{
}

void AnnotateWindowController::prepareForSave() {}

void AnnotateWindowController::saveFileWithSuccessBlock(const std::function<void(const QUrl&)>&) {}

void AnnotateWindowController::writeDocumentForExportAndHandleError(const ExportCompletion&) {}

void AnnotateWindowController::writeDocumentForExportPassDataAndHandleError(const ExportCompletion&) {}

void AnnotateWindowController::handleSucessfulDropUpload(const VSKDropRef&) {}

void AnnotateWindowController::copyLink(const QVariant&) {}

void AnnotateWindowController::uploadWithSender(const QVariant&) {}

void AnnotateWindowController::writeToPasteboard(const QUrl&, const VSKDropRef&) {}
