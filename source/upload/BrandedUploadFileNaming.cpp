/*
 * Forwards upload file naming to VeskUpload's static function and registers one shared instance.
 */
#include "upload/BrandedUploadFileNaming.h"

#include "upload/VeskUpload.h"

#include <mutex>

QString BrandedUploadFileNaming::filenameWithType(const QString& type, const QString& extension) const
{
    return VeskUpload::filenameWithType(type, extension);
}

void BrandedUploadFileNaming::installOnce()
{
    // Concurrent first callers wait here until the naming is installed.
    static std::once_flag once;
    std::call_once(once, [] { UploadFileNaming::install(std::make_shared<BrandedUploadFileNaming>()); });
}
