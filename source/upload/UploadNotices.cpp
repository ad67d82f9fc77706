/*
 * Passes the upload pipeline's notices on to VeskNotification. Both error kinds are written to the
 * log first, while the plain notice is shown without a log line. An upload failure also hands on
 * its upload record, and a general error hands on its link.
 */
#include "upload/UploadNotices.h"

#include "notifications/VeskNotification.h"
#include "platform/Log.h"
#include "upload/VeskUpload.h"

void UploadNotices::error(const QString& title, const QString& description, const QString& link)
{
    Log::info(QStringLiteral("[upload] notice: %1 %2").arg(title, description));
    VeskNotification::notifyErrorWithTitle(title, description, link);
}

void UploadNotices::uploadError(const QString& title, const QString& description, const VeskUpload* upload)
{
    Log::info(QStringLiteral("[upload] failure notice: %1 %2").arg(title, description));
    VeskNotification::notifyUploadErrorWithTitle(title, description, upload);
}

void UploadNotices::notice(const QString& title, const QString& description)
{
    VeskNotification::notifyWithTitle(title, description);
}
