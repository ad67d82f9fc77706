#pragma once

#include "foundation/PlatformError.h"

#include <QString>

#include <optional>

class VSKError;

// The errors of the multipart road; the number is the error code.
enum class MultipartUploadError : qint64
{
    fileNotFound = 0,
    invalidURL = 1,
    noS3Details = 2,
    noUploadURL = 3,
    uploadFailed = 4,
    cancelled = 5,
    noCallbackURL = 6,
    noS3Key = 7,
    finalizationFailed = 8,
    segmentError = 9,
};

// Error objects for MultipartUploadError: domain "Kivra.MultipartUploadError."
// followed by the case name, code = the case's number, no user information.
// Also the one place that says whether an upload error is the user's own
// cancellation, by domain and code only (never by the wording of a message).
class MultipartUploadErrors
{
public:
    MultipartUploadErrors() = delete;

    static PlatformError errorFromMultipartUploadError(MultipartUploadError error);
    static QString domainForMultipartUploadErrorWithMultipartUploadError(MultipartUploadError error);
    // The case name ("cancelled", ...).
    static QString caseName(MultipartUploadError error);
    // 0 to 9 give their case; any other number none.
    static std::optional<MultipartUploadError> fromNumber(qint64 number);

    // Whether the error is this case (domain and code compared).
    static bool is(const PlatformError& error, MultipartUploadError which);
    static bool is(const VSKError& error, MultipartUploadError which);

    // A user's cancellation of an upload on either road: the multipart
    // "cancelled" error, or the transport's cancellation (NSURLErrorDomain, -999)
    // of a storage form upload.
    static bool isUserCancellation(const PlatformError& error);
    static bool isUserCancellation(const VSKError& error);
};
