#pragma once

#include "drops/DropCacheServices.h"

// The drop record's cache services as the drops client gives them: checksums
// by VeskFileMD5, downloads by the shared save-to-disk controller, copies
// streamed.
class SaveToDiskCacheServices final : public DropCacheServices
{
public:
    std::optional<QString> fileMD5(const QUrl& file, const QString& etag) const override;
    void saveDropToCache(const VSKDropRef& drop) const override;
    bool copyFile(const QString& from, const QString& to, QString* error) const override;
    void rememberChecksum(const QUrl& file, const QString& etag) const override;

    // Installs them unless services are installed already.
    static void installIfMissing();
};
