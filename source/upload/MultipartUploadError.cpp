/*
 * Maps the upload error cases to platform errors and back. A case is identified by its domain and
 * code together, and the comparisons build the domain with the same function that creates it, so
 * the two cannot drift apart.
 */
#include "upload/MultipartUploadError.h"

#include "service/VSKError.h"

namespace {
// Indexed by the enum's number, so the order must follow the enum: entry 5 is "cancelled". A new
// case needs its name at the same position.
constexpr const char* CaseNames[] = {"fileNotFound",       "invalidURL",  "noS3Details",   "noUploadURL",
                                     "uploadFailed",       "cancelled",   "noCallbackURL", "noS3Key",
                                     "finalizationFailed", "segmentError"};
} // namespace

QString MultipartUploadErrors::caseName(MultipartUploadError error)
{
    return QString::fromLatin1(CaseNames[static_cast<qint64>(error)]);
}

QString
MultipartUploadErrors::domainForMultipartUploadErrorWithMultipartUploadError(MultipartUploadError error)
{
    return QStringLiteral("Kivra.MultipartUploadError.") + caseName(error);
}

PlatformError MultipartUploadErrors::errorFromMultipartUploadError(MultipartUploadError error)
{
    return PlatformError{
        domainForMultipartUploadErrorWithMultipartUploadError(error), static_cast<qint64>(error), {}, {}};
}

std::optional<MultipartUploadError> MultipartUploadErrors::fromNumber(qint64 number)
{
    // The upper bound is the last case; one added after segmentError has to replace it here.
    if (number < 0 || number > static_cast<qint64>(MultipartUploadError::segmentError))
        return std::nullopt;
    return static_cast<MultipartUploadError>(number);
}

bool MultipartUploadErrors::is(const PlatformError& error, MultipartUploadError which)
{
    return error.domain == domainForMultipartUploadErrorWithMultipartUploadError(which) &&
           error.code == static_cast<qint64>(which);
}

bool MultipartUploadErrors::is(const VSKError& error, MultipartUploadError which)
{
    return error.domain() == domainForMultipartUploadErrorWithMultipartUploadError(which) &&
           error.code() == static_cast<qint64>(which);
}

bool MultipartUploadErrors::isUserCancellation(const PlatformError& error)
{
    return is(error, MultipartUploadError::cancelled) ||
           (error.domain == PlatformError::UrlDomain && error.code == PlatformError::UrlCancelled);
}

bool MultipartUploadErrors::isUserCancellation(const VSKError& error)
{
    // The message and user information can stay empty, since only domain and code are compared.
    return isUserCancellation(PlatformError{error.domain(), error.code(), {}, {}});
}
