#pragma once

#include <QUrl>

// Questions the upload pipeline asks about file addresses.
class UploadURLChecks
{
public:
    // The extended attribute the screenshot tool sets on the files it writes.
    static inline const char* ScreenCaptureAttribute = "user.kivra.isScreenCapture";

    // The file carries the screenshot tool's mark; false when it cannot be read.
    static bool isScreenshot(const QUrl& url);
    // No address, or one whose text is empty.
    static bool isNilOrEmpty(const QUrl& url);
    // The file lies in a per-upload folder of the failed uploads (not directly
    // in the failed-uploads folder, not elsewhere).
    static bool isFailedUUID(const QUrl& url);
};
