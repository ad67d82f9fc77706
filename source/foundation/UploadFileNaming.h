#pragma once

#include <QString>

#include <memory>

// Names the files the application makes for an upload ("Archive", "Text", "Image"
// and the like). The upload subsystem installs its own naming, which brands the
// names; until then the default gives "<type> <timestamp>.<extension>", with the
// timestamp of the current local time as "yyyy-MM-dd 'at' h.mm.ss AP".
class UploadFileNaming
{
public:
    virtual ~UploadFileNaming() = default;

    // Never fails; the name is a single file name, without folder.
    virtual QString filenameWithType(const QString& type, const QString& extension) const;

    // The installed naming, kept alive for as long as the caller holds it.
    static std::shared_ptr<const UploadFileNaming> shared();
    // Replaces the naming; nullptr puts back the default.
    static void install(std::shared_ptr<const UploadFileNaming> naming);
};
