#pragma once

#include <QUrl>

// Questions the upload pipeline asks about file addresses.
class UploadURLChecks
{
public:
    // The extended attribute the screenshot tool sets on the files it writes.
    static inline const char* ScreenCaptureAttribute = "user.kivra.isScreenCapture";

    // A screenshot: a regular file (a symbolic link is none and is not followed)
    // that carries the attribute above, or whose content starts as a PNG or
    // JPEG image and whose name begins with "Screenshot" or "Screen Shot",
    // ignoring case (the names the desktops' own screenshot tools give). A file
    // that cannot be opened is none.
    static bool isScreenshot(const QUrl& url);
    static bool isScreenshotPath(const QString& path);
    // No address, or one whose text is empty.
    static bool isNilOrEmpty(const QUrl& url);
    // The file lies in a per-upload folder of the failed uploads (not directly
    // in the failed-uploads folder, not elsewhere).
    static bool isFailedUUID(const QUrl& url);
};
