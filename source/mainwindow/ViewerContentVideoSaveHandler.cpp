#include "mainwindow/ViewerContentVideoSaveHandler.h"

#include "platform/Log.h"
#include "video/ui/VeskVideoEditController.h"

ViewerContentVideoSaveHandler::ViewerContentVideoSaveHandler(VeskVideoEditController* editor)
    : m_editor(editor)
{
}

void ViewerContentVideoSaveHandler::saveTapped(bool newContent)
{
    saveTappedCopyContent(newContent, false);
}

void ViewerContentVideoSaveHandler::saveTappedCopyContent(bool newContent, bool copyContent)
{
    // The editor knows itself whether it holds edits; the flag is the window's view of it.
    Q_UNUSED(newContent);
    if (!m_editor) {
        Log::info(QStringLiteral("[viewer] The video editor is gone; nothing to save"));
        return;
    }
    m_editor->saveTapped(copyContent);
}
