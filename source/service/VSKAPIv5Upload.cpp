// Upload completion and part sizing of the REST client.
#include "service/VSKAPIv5.h"

#include "drops/Drop.h"
#include "drops/VSKDrop.h"
#include "drops/VSKDropMapping.h"
#include "service/EndpointCall.h"
#include "service/MultipartPartSizing.h"

#include <atomic>

namespace {
constexpr int DefaultCompletionTimeoutMs = 60000;
// Zero means no override. It is atomic because a test may set it while another thread is preparing
// a request.
std::atomic_int completionTimeoutForTesting{0};
} // namespace

int VSKAPIv5::completionTimeoutMs()
{
    // Loaded once, so the value tested is the value returned even if another thread stores a new
    // one in between.
    const int shortened = completionTimeoutForTesting.load();
    return shortened > 0 ? shortened : DefaultCompletionTimeoutMs;
}

void VSKAPIv5::setCompletionTimeoutForTesting(int milliseconds)
{
    // A value of 250 gives a 250 ms timeout; 0 or a negative value brings back the default of
    // 60000 ms.
    completionTimeoutForTesting.store(milliseconds);
}

// Tells the service that the file's content is in place, then turns the Drop in the answer into
// the VSKDrop that completion receives.
void VSKAPIv5::completeUpload(const QString& url, const QString& key, const std::optional<QString>& checksum,
                              const std::optional<QString>& multipartId,
                              const std::optional<QStringList>& parts, DropCompletion completion)
{
    auto finish = [completion](DropRecord drop, std::optional<PlatformError> error) {
        if (completion)
            completion(std::move(drop), std::move(error));
    };
    // The address the service gave for this upload, used whole.
    const QUrl address(url, QUrl::StrictMode);
    // Strict parsing alone is not enough: a relative address such as "/upload/1" is a valid QUrl,
    // but it has no scheme or host to send to.
    if (!address.isValid() || address.scheme().isEmpty() || address.host().isEmpty()) {
        finish(nullptr, APIError::make(APIErrorCode::invalidURL));
        return;
    }
    HttpRequest request = defaultRequest(address);
    request.method = QStringLiteral("PUT");
    // Read once per request, so a later change of the timeout does not reach an upload completion
    // already under way.
    request.timeoutMs = completionTimeoutMs();
    // A missing checksum keeps its key and is sent as null rather than left out.
    QVariantMap parameters{{QStringLiteral("key"), key},
                           {QStringLiteral("checksum"), checksum ? QVariant(*checksum) : QVariant()}};
    // Both the id and the part list are needed; either one alone is ignored and the body is that
    // of a single-piece upload.
    if (multipartId && parts)
        parameters.insert(QStringLiteral("multipart"), QVariantMap{{QStringLiteral("id"), *multipartId},
                                                                   {QStringLiteral("parts"), *parts}});

    EndpointCall::send(
        *this, request, parameters, EndpointCall::FailureLog::Logged,
        {__FILE__, "completeUpload(url:key:checksum:multipartId:parts:completion:)", __LINE__},
        EndpointCall::decoder(&Drop::fromJSON),
        [finish](const PlatformError& error) { finish(nullptr, error); },
        [finish](const Drop& drop) { finish(VSKDropMapping::vskDrop(drop), std::nullopt); });
}

// The single-piece form: with no multipart id and no parts, the body has no "multipart" entry.
void VSKAPIv5::completeUploadWithUrl(const QString& url, const QString& key,
                                     const std::optional<QString>& checksum, DropCompletion completion)
{
    completeUpload(url, key, checksum, std::nullopt, std::nullopt, std::move(completion));
}

void VSKAPIv5::completeUploadWithUrl(const QString& url, const QString& key,
                                     const std::optional<QString>& checksum,
                                     const std::optional<QString>& multipartId,
                                     const std::optional<QStringList>& parts, DropCompletion completion)
{
    completeUpload(url, key, checksum, multipartId, parts, std::move(completion));
}

// This and the two counts below come from the same sizing rules, so ask all three with the same
// file size if the results are to fit together.
qint64 VSKAPIv5::segmentsSizeFor(qint64 fileSize)
{
    return MultipartPartSizing::partSize(fileSize);
}

qint64 VSKAPIv5::minSegmentsCountFor(qint64 fileSize)
{
    return MultipartPartSizing::partCount(fileSize);
}

qint64 VSKAPIv5::requestSegmentsCountFor(qint64 fileSize)
{
    return MultipartPartSizing::requestedAddressCount(fileSize);
}
