#pragma once

#include "drops/VSKDrop.h"

#include <QString>
#include <QUrl>

// The drop's own picture made from a local file (an upload's file, a cached
// video) and kept in the image cache under the drop's folder id, where the
// list rows, the drag image of a video and the preview's transition take it
// from. The picture is made off the main thread (KivraThumbnailGenerator);
// when it is stored, ReadyNotification is posted on the main thread with the
// folder id as its object. One picture is made per folder id at a time, and
// a file that gave none is not tried again in this run. Only the newest
// MaxKept pictures stay: an older drop has long been uploaded, and its row
// shows the service's thumbnail, so an application that uploads all day does
// not keep a picture of every drop.
class LocalThumbnailCache
{
public:
    static inline const QString ReadyNotification = QStringLiteral("KivraLocalThumbnailReadyNotification");
    static constexpr int MaxKept = 4;

    // Main thread. Nothing for a drop without folder id or a file that is not local.
    static void cacheThumbnail(const QUrl& file, const VSKDropRef& drop);
    // Whether a picture is being made for the folder id.
    static bool isMaking(const QString& folderId);
};
