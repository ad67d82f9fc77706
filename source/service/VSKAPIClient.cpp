/*
 * Starts the creation, update, deletion and cancelling of drops, and builds requests with the
 * client's standing headers. Creation and update go through VSKAPIv5, whose answer is handed to
 * processUpload or processStreamCreation. A drop with a slug is updated or deleted through that
 * service client; one without a slug is created anew or deleted by its href over URLSession.
 * m_lock guards the token and the headers, while the replaceable services object is shared by all
 * clients under a lock of its own.
 */
#include "service/VSKAPIClient.h"

#include "foundation/URLs.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "service/URLSession.h"
#include "service/VSKAPIClientServices.h"
#include "service/VSKAPIv5.h"
#include "service/VSKJSONResponseSerializer.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QMutex gServicesLock;
std::shared_ptr<VSKAPIClientServices> gServices;

// A remote URL or a missing file counts as 0 bytes rather than as an error.
qint64 fileSize(const QUrl& file)
{
    const QFileInfo info(file.toLocalFile());
    return file.isLocalFile() && info.exists() ? info.size() : 0;
}

} // namespace

VSKAPIClient& VSKAPIClient::sharedClient()
{
    static VSKAPIClient client;
    return client;
}

VSKAPIClient::VSKAPIClient(const QUrl& baseURL) : m_baseURL(baseURL)
{
    m_headers.append({QByteArrayLiteral("User-Agent"), URLs::userAgent().toUtf8()});
}

VSKAPIClient::~VSKAPIClient() = default;

// Passing null brings back the default, since services() makes a new one when it finds none.
void VSKAPIClient::setServices(std::shared_ptr<VSKAPIClientServices> services)
{
    QMutexLocker locker(&gServicesLock);
    gServices = std::move(services);
}

// Returns a shared pointer, so a caller can go on using the object after setServices has replaced
// it.
std::shared_ptr<VSKAPIClientServices> VSKAPIClient::services()
{
    QMutexLocker locker(&gServicesLock);
    if (!gServices)
        gServices = std::make_shared<VSKAPIClientServices>();
    return gServices;
}

// Token and header change under one lock, so they always agree. The old header is removed first,
// whatever its letter case, to avoid sending two. The token abc gives Authorization: Token
// token="abc"; no token leaves no such header.
void VSKAPIClient::setAPIToken(const std::optional<QString>& token)
{
    QMutexLocker locker(&m_lock);
    m_token = token;
    m_headers.removeIf(
        [](const auto& header) { return header.first.compare("Authorization", Qt::CaseInsensitive) == 0; });
    if (token)
        m_headers.append(
            {QByteArrayLiteral("Authorization"), QStringLiteral("Token token=\"%1\"").arg(*token).toUtf8()});
}

std::optional<QString> VSKAPIClient::APIToken() const
{
    QMutexLocker locker(&m_lock);
    return m_token;
}

void VSKAPIClient::setSocketIdHeader(const QString& socketId)
{
    QMutexLocker locker(&m_lock);
    m_headers.removeIf(
        [](const auto& header) { return header.first.compare("Socket-Id", Qt::CaseInsensitive) == 0; });
    m_headers.append({QByteArrayLiteral("Socket-Id"), socketId.toUtf8()});
}

// Returns a copy, so request() can loop over it without holding the lock.
QList<QPair<QByteArray, QByteArray>> VSKAPIClient::headers() const
{
    QMutexLocker locker(&m_lock);
    return m_headers;
}

HttpRequest VSKAPIClient::request(const QUrl& url, const QString& method) const
{
    HttpRequest made;
    made.url = url;
    made.method = method;
    made.timeoutMs = TimeoutMs;
    made.setHeader("Accept", "application/vnd.collection+json, application/json");
    // The token goes only where the service client may send it.
    const bool mayCarryToken = VSKAPIv5::shared().isAllowedDestination(url);
    // Only the Authorization header is held back from other destinations; the remaining standing
    // headers are sent to every URL.
    for (const auto& [name, value] : headers()) {
        if (!mayCarryToken && name.compare("Authorization", Qt::CaseInsensitive) == 0)
            continue;
        made.setHeader(name, value);
    }
    return made;
}

// ---- Creating and updating

void VSKAPIClient::createDropWithFile(const QUrl& file, qint64 uploadType, const QString& filename,
                                      const QString& mimeType, const QString& identifier, Created created,
                                      Progress progress, Completion completion)
{
    // Without a filename the last part of the URL's path is used. The branding step below sees the
    // name in either case.
    QString name = !filename.isEmpty() ? filename : QFileInfo(file.path()).fileName();
    const qint64 size = fileSize(file);
    const QString uuid = !identifier.isEmpty() ? identifier : VSKAPIv5::generateUUID();
    name = services()->addKivraBrandingIfNeeded(name);
    // A stream creation is announced with size 0 and its answer goes to processStreamCreation,
    // which is given neither the file nor the progress callback.
    if (isStreamCreation(file, uploadType, mimeType)) {
        VSKAPIv5::shared().createDropWithName(
            name, uploadType, mimeType, 0, uuid,
            [this, created, completion](std::optional<QVariantMap> answer,
                                        std::optional<PlatformError> error) {
                processStreamCreation(answer, error, created, completion);
            });
        return;
    }
    // The lambda keeps a bare pointer to this client, which must therefore outlive the request;
    // sharedClient() does.
    VSKAPIv5::shared().createDropWithName(
        name, uploadType, mimeType, size, uuid,
        [this, uploadType, uuid, file, name, created, progress,
         completion](std::optional<QVariantMap> answer, std::optional<PlatformError> error) {
            processUpload(answer, uploadType, uuid, file, name, error, created, progress, completion);
        });
}

void VSKAPIClient::updateDropWithFile(const QUrl& file, const QString& filename, const VSKDropRef& drop,
                                      Created created, Progress progress, Completion completion,
                                      bool refusalToldByCaller)
{
    if (!drop) {
        if (completion)
            completion(nullptr, VSKError::noDropErrorWithError(std::nullopt));
        return;
    }
    // The drop is marked as updating and given its new file before any request starts, so both
    // paths below work on the changed drop.
    drop->setUpdating(true);
    drop->setFileURL(file);
    const qint64 size = fileSize(file);
    // 2 for an image, 4 for a video and 0 for anything else; the image test wins if both hold.
    const qint64 actionType = drop->isImage() ? 2 : drop->isVideo() ? 4 : 0;
    const QString uuid = drop->uuid();
    auto next = [this, actionType, uuid, file, filename, created, progress,
                 completion](std::optional<QVariantMap> answer, std::optional<PlatformError> error) {
        processUpload(answer, actionType, uuid, file, filename, error, created, progress, completion);
    };
    // A slug means the service already knows the drop, so it is updated in place.
    if (!drop->slug().isEmpty()) {
        VSKAPIv5::shared().updateDropWithDrop(drop, QString(), next, refusalToldByCaller);
        return;
    }
    // The cancel names the operation only by uuid, and the new creation uses the same uuid. It
    // therefore has to come first, or it would hit the new operation.
    VSKAPIv5::shared().cancelOperationWithDrop(uuid);
    const QString mimeType = services()->determineMimeType(QFileInfo(file.path()).suffix());
    VSKAPIv5::shared().createDropWithName(drop->name(), actionType, mimeType, size, uuid, next);
}

// ---- Deleting and cancelling

void VSKAPIClient::deleteDrop(const VSKDropRef& drop, DeleteCompletion completion)
{
    if (!drop) {
        if (completion)
            completion(PlatformError{UploadErrorDomain, 4, {}, QStringLiteral("No drop to delete.")});
        return;
    }
    if (!drop->slug().isEmpty()) {
        VSKAPIv5::shared().deleteDropWithId(drop->slug(), false,
                                            [completion](bool, std::optional<PlatformError> error) {
                                                if (completion)
                                                    completion(error);
                                            });
        return;
    }
    // Copied here because the lambda needs it for the error text after the drop may have changed.
    const QUrl href = drop->href();
    // An empty href is not caught here: deleteCollectionForURL finds the URL invalid and fails,
    // and the error is then sent with the text "Empty drop.href" in place of a URL.
    deleteCollectionForURL(
        href, std::nullopt,
        [href, completion](std::optional<VSKJSONCollection>, std::optional<VSKError> error) {
            if (error) {
                VSKError failed = *error;
                failed.setURLString(href.isEmpty() ? QStringLiteral("Empty drop.href") : href.toString());
                failed.sendError();
            }
            if (completion)
                completion(error ? std::optional<PlatformError>(error->asPlatformError()) : std::nullopt);
        });
}

// Sends a DELETE and reads the answer as a collection. For an invalid or relative URL the
// completion runs before this call returns; otherwise it runs on the session's network thread.
void VSKAPIClient::deleteCollectionForURL(const QUrl& url, const std::optional<QVariantMap>& params,
                                          CollectionCompletion completion)
{
    HttpRequest request = this->request(url, QStringLiteral("DELETE"));
    if (params) {
        request.body = QJsonDocument(QJsonObject::fromVariantMap(*params)).toJson(QJsonDocument::Compact);
        request.setHeader("Content-Type", "application/json");
    }
    // Taken outside the lambda, where __func__ still names this method.
    const QString location = VSKError::location(__FILE__, __func__, __LINE__);
    // Every failure goes through here, so each one is logged, has its response status checked on
    // the main thread and reaches the completion as a network error carrying the request.
    auto fail = [url, request, location, completion](const PlatformError& error,
                                                     const std::optional<HttpResponse>& response) {
        Log::error(QStringLiteral("[api error] DELETE collection for path: %1 - %2")
                       .arg(url.toString(), error.localizedDescription()));
        Dispatch::onMainThread([response] { VSKAPIv5::verifyResponseStatus(response); });
        if (completion)
            completion(std::nullopt, VSKError::networkErrorWithError(error, request, location));
    };
    if (!url.isValid() || url.isRelative()) {
        fail(PlatformError{PlatformError::UrlDomain, PlatformError::UrlBadURL, {}, QStringLiteral("bad URL")},
             std::nullopt);
        return;
    }
    URLSession::shared().dataTask(request, [fail, completion](QByteArray body,
                                                              std::optional<HttpResponse> response,
                                                              std::optional<PlatformError> error) {
        // An answer with an HTTP error status is not caught by this check, because the session
        // passes it on as a response without a transport error.
        if (error || !response) {
            fail(error.value_or(PlatformError{PlatformError::UrlDomain,
                                              PlatformError::UrlBadServerResponse,
                                              {},
                                              QStringLiteral("no answer")}),
                 response);
            return;
        }
        const auto read = VSKJSONResponseSerializer::responseObject(*response, body);
        if (read.error) {
            PlatformError failed = *read.error;
            // The status and raw body travel with the error, so whoever handles it can still see
            // what the service answered.
            failed.userInfo.insert(VSKError::FailingResponseStatusKey, response->statusCode);
            failed.userInfo.insert(VSKError::FailingResponseDataKey, body);
            fail(failed, response);
            return;
        }
        VSKAPIv5::verifyResponseStatus(response);
        if (completion)
            completion(read.collection, std::nullopt);
    });
}

// Returns true when the form or the multipart cancel reports true; cancelling the service
// operation does not count towards the result.
bool VSKAPIClient::cancelUploadForDrop(const VSKDropRef& drop)
{
    if (!drop)
        return false;
    VSKAPIv5::shared().cancelOperationWithDrop(drop->uuid());
    const auto pipeline = services();
    // Both results are stored before they are combined. Written as one || expression, a successful
    // form cancel would skip the multipart one.
    const bool form = pipeline->cancelFormUpload(drop);
    const bool multipart = pipeline->cancelMultipartUpload(drop->uuid());
    return form || multipart;
}
