#pragma once

#include "drops/VSKDrop.h"

#include <QUrl>
#include <QtPlugin>

class QWidget;

// What the drop viewer asks of the trim editor of a video or audio drop. The
// editor and everything that uses Qt Multimedia live in the video editor
// module (kivra_videoeditor.so), which the application loads when it first
// shows a movie (see VideoEditorLoader): until then it maps no part of Qt
// Multimedia.
class VideoEditor
{
public:
    virtual ~VideoEditor() = default;
    // The editor itself, to embed; the viewer's layout owns it.
    virtual QWidget* editorWidget() = 0;
    // The file to keep: the drop's file, or the latest edit's output.
    virtual QUrl annotationURL() const = 0;
    // The file the editor shows, trims and saves in place of the drop's own.
    virtual void setCustomAnnotationURLWithUrl(const QUrl& url) = 0;
    // Uploads the current source into the drop (see VeskVideoEditController).
    virtual void saveTapped(bool copyContent) = 0;
};

// What the video editor module offers.
class VideoEditorFactory
{
public:
    virtual ~VideoEditorFactory() = default;
    // A new editor of the drop, its widget owned by the parent.
    virtual VideoEditor* createVideoEditor(const VSKDropRef& drop, QWidget* parent) = 0;
};

#define VideoEditorFactory_iid "com.halvex.Kivra.VideoEditorFactory/1"
Q_DECLARE_INTERFACE(VideoEditorFactory, VideoEditorFactory_iid)
