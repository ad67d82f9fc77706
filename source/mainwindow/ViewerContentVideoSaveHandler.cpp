#include "mainwindow/ViewerContentVideoSaveHandler.h"

#include "platform/Log.h"
#include "video/VideoEditorFactory.h"

#include <QWidget>

ViewerContentVideoSaveHandler::ViewerContentVideoSaveHandler(VideoEditor* editor)
    : m_editor(editor), m_widget(editor ? editor->editorWidget() : nullptr)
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
    VideoEditor* const editor = this->editor();
    if (!editor) {
        Log::info(QStringLiteral("[viewer] The video editor is gone; nothing to save"));
        return;
    }
    editor->saveTapped(copyContent);
}
