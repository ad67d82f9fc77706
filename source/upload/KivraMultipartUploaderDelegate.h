#pragma once

#include "foundation/PlatformError.h"
#include "service/VSKError.h"

#include <optional>
#include <variant>

class KivraMultipartUploader;

// What ends a multipart upload: a multipart error of its own (such as
// "cancelled") or an application error that wraps the cause.
using MultipartUploaderError = std::variant<PlatformError, VSKError>;

// Receives the reports of a KivraMultipartUploader. Both operations are
// optional: the defaults do nothing.
class KivraMultipartUploaderDelegate
{
public:
    virtual ~KivraMultipartUploaderDelegate() = default;
    virtual void multipartUploaderDidUpdateProgress(KivraMultipartUploader* uploader) { Q_UNUSED(uploader); }
    // No error: the upload is complete.
    virtual void multipartUploaderDidCompleteWithError(KivraMultipartUploader* uploader,
                                                       const std::optional<MultipartUploaderError>& error)
    {
        Q_UNUSED(uploader);
        Q_UNUSED(error);
    }
};
