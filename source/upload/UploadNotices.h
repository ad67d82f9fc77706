#pragma once

#include "drops/VSKDrop.h"

#include <QString>

class VeskUpload;

// The notices the upload pipeline shows, in one place: error notices (with an
// optional link), the upload-failure alert with its Retry, and the plain
// notice. They go through the application's notices; any thread.
class UploadNotices
{
public:
    static void error(const QString& title, const QString& description, const QString& link = {});
    static void uploadError(const QString& title, const QString& description, const VeskUpload* upload);
    static void notice(const QString& title, const QString& description);
};
