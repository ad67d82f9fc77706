// Judging the storage's answer to a form upload, and finalising the drop.
#include "upload/VSKS3Manager.h"

#include "dropsui/client/VeskSaveToDiskController.h"
#include "foundation/AnalyticsReporter.h"
#include "foundation/KivraConstants.h"
#include "platform/Log.h"
#include "upload/MultipartUploadError.h"

namespace {
QString place(int line)
{
    return QStringLiteral("%1 [Line %2]").arg(QString::fromUtf8(__FILE__)).arg(line);
}

// The text between the first `open` and the first `close` after it, as it stands.
std::optional<QString> between(const QString& text, const QString& open, const QString& close)
{
    const qsizetype start = text.indexOf(open);
    if (start < 0)
        return std::nullopt;
    const qsizetype from = start + open.size();
    const qsizetype end = text.indexOf(close, from);
    if (end < 0)
        return std::nullopt;
    return text.mid(from, end - from);
}

// The request as it may be recorded: the presigned query never leaves here.
HttpRequest recordable(const VSKS3Manager::OperationRef& operation)
{
    HttpRequest request;
    if (operation) {
        request = operation->request;
        request.url = QUrl(StorageTransfers::loggableAddress(request.url));
    }
    return request;
}

void trackFailedSegmentUpload(const VSKDropRef& drop)
{
    AnalyticsReporter::shared().trackEvent(
        KivraConstants::TrackIdUploadFailed,
        {{QStringLiteral("hls"), QStringLiteral("true")},
         {QStringLiteral("hls_method"), QStringLiteral("6.5")},
         {QStringLiteral("action_type"), QStringLiteral("vi")},
         {QStringLiteral("video_length"), drop ? double(drop->videoDuration()) : 0.0}},
        {});
}
} // namespace

void VSKS3Manager::judgeFailure(const OperationRef& operation, const PlatformError& error,
                                bool shouldFinalize, const QUrl& fileURL, const QString& filename,
                                const VSKDropRef& drop, const QVariantMap& data,
                                const std::shared_ptr<Completion>& completion)
{
    auto report = [completion](QVariant result, std::optional<VSKError> failure) {
        if (*completion)
            (*completion)(result, failure);
        *completion = nullptr;
    };
    const int status = operation ? operation->status : 0;
    const bool cancelled =
        error.domain == PlatformError::UrlDomain && error.code == PlatformError::UrlCancelled;

    if (!shouldFinalize) {
        if (status == 403) {
            const VSKError wrapped = VSKError::errorWithError(error, place(__LINE__));
            trackFailedSegmentUpload(drop);
            report(QStringLiteral("failed"), wrapped);
        } else if (status == 201) {
            report(QStringLiteral("success"), std::nullopt);
        } else if (error.code == PlatformError::UrlNotConnectedToInternet) {
            trackFailedSegmentUpload(drop);
            report(QStringLiteral("failed"), VSKError::errorWithError(error, place(__LINE__)));
        } else {
            report({}, VSKError::errorWithError(error, place(__LINE__), cancelled));
        }
        return;
    }

    Log::info(QStringLiteral("[s3] response status: %1").arg(status));
    if (status == 201) {
        const QString body = QString::fromUtf8(operation->body);
        const auto key = between(body, QStringLiteral("<Key>"), QStringLiteral("</Key>"));
        const auto etag = between(body, QStringLiteral("<ETag>"), QStringLiteral("</ETag>"));
        if (!key || !etag) {
            // Without both the drop cannot be finalised: a clear failure.
            Log::error(QStringLiteral("[s3] storage answer without object key or ETag"));
            const PlatformError malformed{PlatformError::UrlDomain,
                                          PlatformError::UrlCannotParseResponse,
                                          {{VSKError::FailingResponseStatusKey, status},
                                           {VSKError::FailingResponseDataKey, operation->body}},
                                          QStringLiteral("The storage answer names no object key or ETag.")};
            report({}, VSKError::networkErrorWithError(malformed, recordable(operation), place(__LINE__)));
            return;
        }
        const HttpRequest request = recordable(operation);
        finalizeDropUpload(
            data.value(QStringLiteral("callback_url")).toString(), *key, *etag,
            [report, request, fileURL, filename](VSKAPIv5::DropRecord finished,
                                                 std::optional<PlatformError> failure) {
                Log::info(QStringLiteral("Drop marked as finished %1")
                              .arg(finished ? finished->slug() : QStringLiteral("(null)")));
                if (failure || !finished) {
                    const PlatformError cause = failure.value_or(PlatformError{
                        PlatformError::UrlDomain, PlatformError::UrlCannotParseResponse, {}, {}});
                    const VSKError wrapped = VSKError::networkErrorWithError(cause, request, place(__LINE__));
                    report({}, wrapped);
                    Log::info(QStringLiteral("Drop error finishing %1 %2")
                                  .arg(finished ? finished->slug() : QStringLiteral("(null)"),
                                       wrapped.description()));
                    return;
                }
                if (!fileURL.isEmpty()) {
                    // The finished drop's cache holds the file too.
                    if (const auto copy = VeskSaveToDiskController::sharedController().saveFileToDiskWith(
                            fileURL, true, filename, finished->folderId()))
                        finished->setFileURL(*copy);
                }
                report(QVariant::fromValue(finished), std::nullopt);
            });
        return;
    }
    if (cancelled) {
        // The user's cancellation: no failure line, but the caller learns of it
        // so that nothing waits for this upload any more.
        report({}, VSKError::errorWithError(error, place(__LINE__), true));
        return;
    }
    Log::error(QStringLiteral("[s3] UPLOAD file failed: %1 - %2")
                   .arg(operation ? StorageTransfers::loggableAddress(operation->request.url)
                                  : QStringLiteral("(null)"),
                        error.debugDescription()));
    report({}, VSKError::networkErrorWithError(error, recordable(operation), place(__LINE__)));
}
