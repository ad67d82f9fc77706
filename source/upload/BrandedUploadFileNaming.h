#pragma once

#include "foundation/UploadFileNaming.h"

// The upload pipeline's naming of the files it makes ("Archive", "Text",
// "Image"...): time-stamped and branded as upload records name them. Installed
// by the upload controller when it is made.
class BrandedUploadFileNaming final : public UploadFileNaming
{
public:
    QString filenameWithType(const QString& type, const QString& extension) const override;

    // Installs it as the shared naming (once; later calls do nothing).
    static void installOnce();
};
