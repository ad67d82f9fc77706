#pragma once

#include "DropCacheServices.h"

// The drop record's cache services as the drops client gives them: checksums
// by VeskFileMD5, downloads by the shared save-to-disk controller.
class SaveToDiskCacheServices final : public DropCacheServices
{
public:
    std::optional<QString> fileMD5(const QUrl& file, const QString& etag) const override;
    void saveDropToCache(const VSKDropRef& drop) const override;

    // Installs them unless services are installed already.
    static void installIfMissing();
};
