#pragma once

#include "video/VideoEditorFactory.h"

#include <QObject>

// The entry of the video editor module: makes VeskVideoEditController editors.
class VideoEditorPlugin : public QObject, public VideoEditorFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VideoEditorFactory_iid)
    Q_INTERFACES(VideoEditorFactory)
public:
    VideoEditor* createVideoEditor(const VSKDropRef& drop, QWidget* parent) override;
};
