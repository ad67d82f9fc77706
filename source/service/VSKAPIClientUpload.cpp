// VSKAPIClient: from the service's create or update answer to the finished
// transfer.

#include "service/VSKAPIClient.h"

#include "foundation/AnalyticsReporter.h"
#include "foundation/VeskPreferences.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "service/VSKAPIClientServices.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Kept in lower case because processUpload lower-cases the message before comparing; a capital
// letter here would never match.
const QString AlreadyUploaded = QStringLiteral("item already uploaded");

// The "message" of the answer, or of the refusal's body when the service
// refused the request (a refusal carries no answer).
QString answerMessage(const std::optional<QVariantMap>& answer, const std::optional<PlatformError>& error)
{
    // A "message" that is not a string is passed over, and the refusal's body is tried instead.
    if (answer && answer->value(QStringLiteral("message")).typeId() == QMetaType::QString)
        return answer->value(QStringLiteral("message")).toString();
    if (!error)
        return {};
    // Without a body, or with one that is not a JSON object, the chain falls through empty values
    // and the result is an empty string, so callers need no check of their own.
    const QByteArray body = error->userInfo.value(VSKError::FailingResponseDataKey).toByteArray();
    const QJsonValue message = QJsonDocument::fromJson(body).object().value(QStringLiteral("message"));
    return message.isString() ? message.toString() : QString();
}

bool hasPutURL(const QVariantMap& answer)
{
    // Only the presence of the key counts; its value is not looked at here. An "s3" entry that is
    // not a map counts as having no put address.
    const QVariant s3 = answer.value(QStringLiteral("s3"));
    return s3.typeId() == QMetaType::QVariantMap && s3.toMap().contains(QStringLiteral("put_url"));
}

} // namespace

VSKAPIClient::ErrorHandler
VSKAPIClient::prepareDropUploadErrorHandlerBlockWithCompletion(Completion completion)
{
    // The returned handler can be called even when the completion is empty, so callers need not
    // test it. The completion sees a null drop, which means that no drop can be used.
    return [completion](const VSKError& error) {
        if (completion)
            completion(nullptr, error);
    };
}

VSKAPIClient::Progress VSKAPIClient::prepareDropUploadProgressBlockWith(Progress progress)
{
    return [progress](qint64 written, qint64 total) {
        if (progress)
            progress(written, total);
    };
}

bool VSKAPIClient::isCancellation(const VSKError& error)
{
    // A wrapped error takes precedence, and the outer domain and code count only when nothing is
    // wrapped. Domain and code must match as a pair: the multipart domain with code 5 is a
    // cancellation, the same domain with code 4 is a failure.
    const std::optional<PlatformError> wrapped = error.error();
    const QString domain = wrapped ? wrapped->domain : error.domain();
    const qint64 code = wrapped ? wrapped->code : error.code();
    return (domain == PlatformError::UrlDomain && code == PlatformError::UrlCancelled) ||
           (domain == MultipartCancelledDomain && code == MultipartCancelledCode);
}

VSKAPIClient::Completion
VSKAPIClient::prepareDropUploadCompletionBlockForFile(const QUrl& file, const QString& filename,
                                                      const QString& mimeType, Completion completion,
                                                      ErrorHandler errorHandler) const
{
    // Everything is captured by value and the client itself is not, so the block stays usable
    // after the caller's arguments and even the client are gone.
    return [file, filename, mimeType, completion, errorHandler](VSKDropRef drop,
                                                                std::optional<VSKError> error) {
        if (!error) {
            if (completion)
                completion(drop, std::nullopt);
            return;
        }
        VSKError failed = *error;
        QVariantMap params;
        if (!file.isEmpty())
            params.insert(QStringLiteral("fileURL"), file.toString());
        if (!filename.isEmpty())
            params.insert(QStringLiteral("filename"), filename);
        if (!mimeType.isEmpty())
            params.insert(QStringLiteral("mimeType"), mimeType);
        // The parameters go onto the copy before it is sent, and the same copy is what the caller
        // receives below. Empty values are left out rather than stored as blanks.
        failed.setURLParams(params);
        failed.sendError();
        if (isCancellation(failed)) {
            Log::info(QStringLiteral(
                          "[drop management] Upload of %1 was canceled by the user, not tracking as failed")
                          .arg(filename));
        } else {
            // The size comes from the local file and is reported as 0 when that file no longer
            // exists, while the extension comes from the upload's name: "a.tar.gz" gives "gz".
            const QFileInfo info(file.toLocalFile());
            AnalyticsReporter::shared().trackEvent(
                QStringLiteral("upload_failed"),
                {{QStringLiteral("mimeType"), mimeType.isEmpty() ? QStringLiteral("unknown") : mimeType},
                 {QStringLiteral("hls"), QStringLiteral("false")},
                 {QStringLiteral("fileSize"), QString::number(info.exists() ? info.size() : 0)},
                 {QStringLiteral("fileExtension"), QFileInfo(filename).suffix()},
                 {QStringLiteral("date"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                 {QStringLiteral("error"), failed.description()},
                 {QStringLiteral("statusCode"),
                  failed.statusCode() ? QString::number(failed.statusCode()) : QString()}},
                QString());
        }
        // With a drop at hand the caller gets drop and error together; otherwise the error handler
        // takes over, and the one processUpload passes calls the same completion with a null drop.
        // Exactly one of the two branches runs, so the completion is not called twice.
        if (drop && completion)
            completion(drop, failed);
        else if (errorHandler)
            errorHandler(failed);
    };
}

void VSKAPIClient::openInBrowserIfWanted(const VSKDropRef& drop, qint64 actionType) const
{
    // Either the preference for the action or the one for the drop's own content type is enough.
    // For action type 2 and content type 3, the page opens if the preference for 2 or for 3 is
    // set. The drop must not be null here; processUpload has checked it before the call.
    const bool open = VeskPreferences::shouldOpenBrowserForType(int(actionType)) ||
                      (drop->contentType() == 1 && VeskPreferences::shouldOpenBrowserForType(1)) ||
                      (drop->contentType() == 3 && VeskPreferences::shouldOpenBrowserForType(3));
    if (!open)
        return;
    // The opener has to run on the main thread, while this method may be on any. The services are
    // fetched when the block runs, so a set installed in the meantime is the one used.
    Dispatch::onMainThread([drop] {
        const QString address = drop->shareURL().toString();
        if (services()->openDropInBrowser(drop))
            Log::info(
                QStringLiteral("[drop management] Opening uploaded drop in browser, url: %1").arg(address));
        else
            Log::warning(QStringLiteral("[drop management] Could not open uploaded drop in browser, url: %1")
                             .arg(address));
    });
}

bool VSKAPIClient::isStreamCreation(const QUrl& file, qint64 uploadType, const QString& mimeType)
{
    return file.isEmpty() && uploadType == 9 && mimeType == QLatin1String("application/x-mpegURL");
}

void VSKAPIClient::processStreamCreation(const std::optional<QVariantMap>& answer,
                                         const std::optional<PlatformError>& error, Created created,
                                         Completion completion)
{
    const QVariantMap fields = answer.value_or(QVariantMap());
    const VSKDropRef drop = VSKDrop::initWithDictionary(fields);
    // An error wins even when the answer holds a valid drop. A missing answer was turned into an
    // empty map above, so it takes the same path as an unusable one.
    if (error || !drop || !drop->isValid()) {
        const VSKError failed = VSKError::noDropErrorWithError(error);
        failed.sendError();
        prepareDropUploadErrorHandlerBlockWithCompletion(completion)(failed);
        return;
    }
    // The creation callback comes first so that the caller knows the drop before it hears of
    // completion. No transfer starts here, so the drop is not marked as uploading.
    if (created)
        created(drop, fields);
    if (completion)
        completion(drop, std::nullopt);
}

void VSKAPIClient::processUpload(const std::optional<QVariantMap>& answer, qint64 actionType,
                                 const QString& uuid, const QUrl& file, const QString& filename,
                                 const std::optional<PlatformError>& error, Created created,
                                 Progress progress, Completion completion)
{
    const ErrorHandler errorHandler = prepareDropUploadErrorHandlerBlockWithCompletion(completion);
    const QVariantMap fields = answer.value_or(QVariantMap());
    const VSKDropRef drop = VSKDrop::initWithDictionary(fields);
    const auto pipeline = services();

    // This must come before the general error check, because the refusal usually arrives with an
    // error set and would end there as a failure. If the drop list knows the uuid and its drop has
    // a slug, the upload counts as done: the completion gets that drop, with no creation callback
    // and no transfer. If not, control falls through to the failure below.
    if (!uuid.isEmpty() && (!drop || !drop->isValid()) &&
        answerMessage(answer, error).toLower() == AlreadyUploaded) {
        if (const VSKDropRef existing = pipeline->dropForIdentifier(uuid);
            existing && !existing->slug().isEmpty()) {
            if (completion)
                completion(existing, std::nullopt);
            return;
        }
    }
    if (error || !drop || !drop->isValid()) {
        const VSKError failed = VSKError::noDropErrorWithError(error);
        failed.sendError();
        errorHandler(failed);
        return;
    }
    // Checked before the drop is marked as uploading, so this exit leaves no flag behind that
    // nothing would clear.
    if (file.isEmpty() || !file.isLocalFile() || !QFileInfo::exists(file.toLocalFile())) {
        Log::error(
            QStringLiteral("[drop management] processUpload called without a file URL for drop %1 (%2)")
                .arg(drop->name(), drop->slug()));
        const PlatformError missing{
            UploadErrorDomain,
            4,
            {{QStringLiteral("NSLocalizedFailureReason"), QStringLiteral("Local file URL is missing.")}},
            QStringLiteral("Unable to read the file to upload.")};
        errorHandler(VSKError::errorWithError(missing, VSKError::location(__FILE__, __func__, __LINE__)));
        return;
    }

    // Set before the creation callback, so the caller first sees the drop already marked. Past
    // this point the flag is cleared only by transferDone, so a return added between here and the
    // transfer would leave it set.
    drop->setUploading(true);
    // The file a movie's save replaces stays for its Version History, a
    // sound's as a video's.
    if (drop->isVideo() || drop->isAudio())
        pipeline->saveRecoveryFile(drop);
    if (created)
        created(drop, fields);
    openInBrowserIfWanted(drop, actionType);
    pipeline->cacheThumbnail(file, drop);

    const Progress transferProgress = prepareDropUploadProgressBlockWith(progress);
    // The MIME type is passed empty, so a failure is tracked with "unknown" as its type.
    const Completion finished =
        prepareDropUploadCompletionBlockForFile(file, filename, QString(), completion, errorHandler);
    // Holding the pipeline keeps this set of services alive until the transfer ends, even if
    // another is installed meanwhile. The flag is cleared before the caller's completion runs, so
    // that completion sees a drop no longer uploading, and only a successful transfer reaches the
    // cache.
    auto transferDone = [pipeline, file, finished](VSKDropRef transferred, std::optional<VSKError> failure) {
        if (transferred)
            transferred->setUploading(false);
        if (transferred && !failure)
            pipeline->copyDropToCache(transferred, file);
        finished(transferred, failure);
    };
    // The answer alone picks the transfer: an "s3" map with "put_url" means multipart, and
    // anything else goes out as a form.
    if (hasPutURL(fields)) {
        pipeline->startMultipartUpload(file, drop, fields, transferProgress, transferDone);
        return;
    }
    // The type follows the drop's name in the service's answer, not the local file: a drop named
    // "clip.mov" is looked up as "mov".
    const QString mimeType = pipeline->determineMimeType(QFileInfo(drop->name()).suffix());
    pipeline->startFormUpload(file, filename, mimeType, drop, fields, true, transferProgress, transferDone);
}
