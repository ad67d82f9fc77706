#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QImage;
class QLabel;
class QObject;

// Fills an image view from a remote address through the shared ImageCache.
//
// The cache is asked for the address only. On a hit the view gets the cached
// image on the main thread a moment later, and no request is made. On a miss
// the address is fetched with a plain GET (no account token); the answer is
// decoded and cropped to its centred square off the main thread, stored under
// the address and under the cache key, and handed to the view on the main
// thread if the view still exists. A failed or cut download, or a body that is
// no image, changes neither the view nor the cache. Overlapping loads are not
// merged: into one view, the download that completes last wins.
//
// Call from the main thread.
class RemoteImageLoader
{
public:
    using ImageSetter = std::function<void(const QImage&)>;

    // Sets the label's pixmap.
    static void loadImageFrom(QLabel* view, const QUrl& url, const QString& cacheKey);
    // For any view: the setter runs on the main thread while the view exists.
    static void loadImageFrom(QObject* view, const QUrl& url, const QString& cacheKey, ImageSetter setter);

    // Longest a download may go without progress before it is given up.
    static constexpr int TransferTimeoutMs = 30000;
};
