#pragma once

#include "mainwindow/AnnotateContentSaveHandler.h"

#include <QPointer>

class QWidget;
class VideoEditor;

// The trim and cut editor as the save delegate of the drop viewer that hosts it.
class ViewerContentVideoSaveHandler : public AnnotateContentSaveHandler
{
public:
    explicit ViewerContentVideoSaveHandler(VideoEditor* editor);

    // The editor, or null once its widget is gone.
    VideoEditor* editor() const { return m_widget ? m_editor : nullptr; }
    void saveTapped(bool newContent) override;
    void saveTappedCopyContent(bool newContent, bool copyContent) override;

private:
    VideoEditor* m_editor = nullptr;
    QPointer<QWidget> m_widget;
};
