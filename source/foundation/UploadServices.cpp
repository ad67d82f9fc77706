/*
 * Gives the default bodies for uploading files and the pasteboard, which only log the request, and
 * hands out the application's services object through this interface.
 */
#include "foundation/UploadServices.h"

#include "foundation/ApplicationServices.h"
#include "platform/Log.h"

void UploadServices::uploadFiles(const QList<QUrl>& urls)
{
    Log::info(QStringLiteral("[notice] upload of %1 dropped file(s) requested").arg(urls.size()));
}

void UploadServices::uploadFromPasteboard()
{
    Log::info(QStringLiteral("[notice] upload from pasteboard requested"));
}

UploadServices& UploadServices::shared()
{
    return ApplicationServices::shared();
}
