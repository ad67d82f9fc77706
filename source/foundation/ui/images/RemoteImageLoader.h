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
// thread if the view still exists. Overlapping loads are not merged: into one
// view, the download that completes last wins.
//
// An answer that brings no picture changes neither the view nor the cache: a
// failed or cut download, an error status (404 and the like), an empty body, a
// body that is no image (an HTML page), or a placeholder of a few pixels (what
// a service answers while it has not stored the object yet). Such an address
// is not asked again before its back-off has passed (2 s after the first
// failure, doubling up to 64 s); a load within that time makes no request and
// reports the failure at once. forgetFailures lets the next load ask at once
// (the object has just been stored, say).
//
// Call from the main thread.
class RemoteImageLoader
{
public:
    using ImageSetter = std::function<void(const QImage&)>;
    // Told on the main thread, while the view exists, that no picture came;
    // the address may be asked again after that many milliseconds.
    using FailureHandler = std::function<void(int retryAfterMs)>;

    // Sets the label's pixmap.
    static void loadImageFrom(QLabel* view, const QUrl& url, const QString& cacheKey);
    // For any view: the setter runs on the main thread while the view exists.
    static void loadImageFrom(QObject* view, const QUrl& url, const QString& cacheKey, ImageSetter setter,
                              FailureHandler failed = {});

    // The next load of the address asks the service again at once.
    static void forgetFailures(const QUrl& url);
    // How long the address is not asked again (0: it may be asked now).
    static int backoffRemainingMs(const QUrl& url);

    // Longest a download may go without progress before it is given up.
    static constexpr int TransferTimeoutMs = 30000;
    static constexpr int FirstBackoffMs = 2000;
    static constexpr int LongestBackoffMs = 64000;
    // Pictures no larger than this on both sides are placeholders.
    static constexpr int PlaceholderSide = 4;
};
