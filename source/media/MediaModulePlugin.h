#pragma once

#include "foundation/MediaLibrary.h"

#include <QObject>

// The entry of the media module: the media libraries' functions the
// application calls, in the order of MediaFunctionList.h.
class MediaModulePlugin : public QObject, public MediaLibrary
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MediaLibrary_iid)
    Q_INTERFACES(MediaLibrary)
public:
    int functionCount() const override;
    const char* const* functionNames() const override;
    void* const* functions() const override;
};
