// Reporting the verdict on the storage's answer to a form upload, and finalising the drop.
#include "upload/VSKS3Manager.h"

#include "dropsui/client/VeskSaveToDiskController.h"
#include "foundation/AnalyticsReporter.h"
#include "foundation/KivraConstants.h"
#include "platform/Log.h"
#include "upload/MultipartUploadError.h"

namespace {
// Makes the location text attached to reported errors. The line comes in as an argument because
// __LINE__ written here would name this helper instead of the caller.
QString place(int line)
{
    return QStringLiteral("%1 [Line %2]").arg(QString::fromUtf8(__FILE__)).arg(line);
}

// The request as it may be recorded: the presigned query never leaves here.
HttpRequest recordable(const VSKS3Manager::OperationRef& operation)
{
    // A null operation yields a default request, so callers need no check of their own.
    HttpRequest request;
    if (operation) {
        // The request is copied before its address is replaced, so the operation keeps the address
        // it was sent with.
        request = operation->request;
        request.url = QUrl(StorageTransfers::loggableAddress(request.url));
    }
    return request;
}

// The event properties are fixed except for the video length, which is 0.0 when there is no drop.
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

// Turns a verdict into a single report to the caller. Every kind except Finalize reports here and
// returns; Finalize leaves the switch, and the report then comes from the callback of
// finalizeDropUpload.
void VSKS3Manager::settle(const OperationRef& operation, const StorageFormAnswer::Verdict& verdict,
                          bool shouldFinalize, const QUrl& fileURL, const QString& filename,
                          const VSKDropRef& drop, const QVariantMap& data,
                          const std::shared_ptr<Completion>& completion)
{
    // The completion slot is shared and emptied after the call, so a second report does nothing
    // and whatever the completion captured is released. The lambda holds the slot by value, which
    // keeps it alive until the finalising callback has run. The pointer to the slot must not be
    // null, though the function in it may be.
    auto report = [completion](QVariant result, std::optional<VSKError> failure) {
        if (*completion)
            (*completion)(result, failure);
        *completion = nullptr;
    };
    if (shouldFinalize)
        Log::info(QStringLiteral("[s3] response status: %1").arg(operation ? operation->status : 0));
    switch (verdict.kind) {
    case StorageFormAnswer::Kind::Answer:
        report(verdict.answer, std::nullopt);
        return;
    case StorageFormAnswer::Kind::Success:
        report(QStringLiteral("success"), std::nullopt);
        return;
    // The one kind that hands over a result and an error together: callers get the text "failed"
    // as well as the wrapped cause. The other error kinds leave the result empty.
    case StorageFormAnswer::Kind::Failed:
        trackFailedSegmentUpload(drop);
        report(QStringLiteral("failed"), VSKError::errorWithError(verdict.error, place(__LINE__)));
        return;
    case StorageFormAnswer::Kind::Cancelled:
        // The user's cancellation: no failure line, but the caller learns of it
        // so that nothing waits for this upload any more.
        report({}, VSKError::errorWithError(verdict.error, place(__LINE__), true));
        return;
    case StorageFormAnswer::Kind::Unreadable:
        Log::error(QStringLiteral("[s3] storage answer without object key or ETag"));
        report({}, VSKError::networkErrorWithError(verdict.error, recordable(operation), place(__LINE__)));
        return;
    // An upload that is not to be finalised gets the plain error and no log line. One that is to
    // be finalised is logged, and its error also carries the recordable request.
    case StorageFormAnswer::Kind::Error:
        if (!shouldFinalize) {
            report({}, VSKError::errorWithError(verdict.error, place(__LINE__)));
            return;
        }
        Log::error(QStringLiteral("[s3] UPLOAD file failed: %1 - %2")
                       .arg(operation ? StorageTransfers::loggableAddress(operation->request.url)
                                      : QStringLiteral("(null)"),
                            verdict.error.debugDescription()));
        report({}, VSKError::networkErrorWithError(verdict.error, recordable(operation), place(__LINE__)));
        return;
    case StorageFormAnswer::Kind::Finalize:
        break;
    }
    // Taken before the finalising call, so the callback holds this cleaned copy and does not need
    // the operation any more.
    const HttpRequest request = recordable(operation);
    finalizeDropUpload(
        data.value(QStringLiteral("callback_url")).toString(), verdict.key, verdict.etag,
        [report, request, fileURL, filename](VSKAPIv5::DropRecord finished,
                                             std::optional<PlatformError> failure) {
            Log::info(QStringLiteral("Drop marked as finished %1")
                          .arg(finished ? finished->slug() : QStringLiteral("(null)")));
            // An answer without a drop counts as a failure even when no error came with it. In
            // that case value_or supplies a "cannot parse response" error, so the caller always
            // gets a cause.
            if (failure || !finished) {
                const PlatformError cause = failure.value_or(
                    PlatformError{PlatformError::UrlDomain, PlatformError::UrlCannotParseResponse, {}, {}});
                const VSKError wrapped = VSKError::networkErrorWithError(cause, request, place(__LINE__));
                report({}, wrapped);
                Log::info(
                    QStringLiteral("Drop error finishing %1 %2")
                        .arg(finished ? finished->slug() : QStringLiteral("(null)"), wrapped.description()));
                return;
            }
            // Runs before the report, so the caller receives a drop that already points at its
            // saved file. When saving yields no copy, the drop keeps its address and the upload
            // still counts as successful.
            if (!fileURL.isEmpty()) {
                // The finished drop's cache holds the file too.
                if (const auto copy = VeskSaveToDiskController::sharedController().saveFileToDiskWith(
                        fileURL, true, filename, finished->folderId()))
                    finished->setFileURL(*copy);
            }
            report(QVariant::fromValue(finished), std::nullopt);
        });
}
