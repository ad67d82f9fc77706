#pragma once

#include "drops/VSKDrop.h"
#include "foundation/PlatformError.h"
#include "service/HttpRequest.h"
#include "service/VSKError.h"
#include "service/VSKJSONCollection.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class VSKAPIClientServices;

// The older REST client, kept for the upload path: it turns a local file into a
// drop (VSKAPIv5 creates or updates the drop record, then the file goes to
// object storage in parts or as a form), keeps a recovery copy of videos, shows
// a thumbnail at once, opens the drop in the browser when the settings say so,
// and reports failed uploads unless the user cancelled them. It also deletes
// drops and cancels uploads.
//
// The requests it sends itself (DELETE of a drop's or collection's address)
// carry the headers set here: "User-Agent", "Authorization" while a token is
// set ("Token token=\"<token>\"") and "Socket-Id" once the push channel gave
// one, with a time limit of 120 seconds; the token only ever goes to the
// service's own host or a loopback address. Their answers are read as
// Collection+JSON (VSKJSONResponseSerializer).
//
// Callable from any thread; callbacks may arrive on any thread.
class VSKAPIClient
{
public:
    using Created = std::function<void(VSKDropRef drop, QVariantMap answer)>;
    using Progress = std::function<void(qint64 bytesWritten, qint64 totalBytes)>;
    using Completion = std::function<void(VSKDropRef drop, std::optional<VSKError> error)>;
    using ErrorHandler = std::function<void(const VSKError& error)>;
    using DeleteCompletion = std::function<void(std::optional<PlatformError> error)>;
    using CollectionCompletion =
        std::function<void(std::optional<VSKJSONCollection> answer, std::optional<VSKError> error)>;

    static constexpr int TimeoutMs = 120000;
    static inline const QString UploadErrorDomain = QStringLiteral("vesk.error.upload");
    static inline const QString MultipartCancelledDomain =
        QStringLiteral("Kivra.MultipartUploadError.cancelled");
    static constexpr qint64 MultipartCancelledCode = 5;

    static VSKAPIClient& sharedClient();

    explicit VSKAPIClient(const QUrl& baseURL = {});
    ~VSKAPIClient();
    VSKAPIClient(const VSKAPIClient&) = delete;
    VSKAPIClient& operator=(const VSKAPIClient&) = delete;

    // The upload pipeline's side; the defaults until one is set.
    static void setServices(std::shared_ptr<VSKAPIClientServices> services);
    static std::shared_ptr<VSKAPIClientServices> services();

    QUrl baseURL() const { return m_baseURL; }
    int timeoutMs() const { return TimeoutMs; }

    // A token (or none) replaces the "Authorization" header.
    void setAPIToken(const std::optional<QString>& token);
    std::optional<QString> APIToken() const;
    void setSocketIdHeader(const QString& socketId);
    // The headers requests are built with now.
    QList<QPair<QByteArray, QByteArray>> headers() const;

    // Creates a drop for the file and transfers it. An empty file name takes
    // the file's own; an empty identifier a new UUIDv7.
    void createDropWithFile(const QUrl& file, qint64 uploadType, const QString& filename,
                            const QString& mimeType, const QString& identifier, Created created,
                            Progress progress, Completion completion);
    // Sends a new file into an existing drop (a drop that never reached the
    // service is created anew under its uuid). When the caller tells the user
    // itself why the service refused the file, the API client shows none of
    // its own notices of the refusal (HttpRequest::refusalToldBySender).
    void updateDropWithFile(const QUrl& file, const QString& filename, const VSKDropRef& drop,
                            Created created, Progress progress, Completion completion,
                            bool refusalToldByCaller = false);
    // After the service answered a create or update: picks the transfer and
    // runs it.
    // A live stream's drop is created without a file (upload type 9,
    // "application/x-mpegURL"): created gets the drop and the whole answer, the
    // completion the drop; the segments are sent later, one by one.
    static bool isStreamCreation(const QUrl& file, qint64 uploadType, const QString& mimeType);
    void processStreamCreation(const std::optional<QVariantMap>& answer,
                               const std::optional<PlatformError>& error, Created created,
                               Completion completion);
    void processUpload(const std::optional<QVariantMap>& answer, qint64 actionType, const QString& uuid,
                       const QUrl& file, const QString& filename, const std::optional<PlatformError>& error,
                       Created created, Progress progress, Completion completion);

    static ErrorHandler prepareDropUploadErrorHandlerBlockWithCompletion(Completion completion);
    static Progress prepareDropUploadProgressBlockWith(Progress progress);
    // The end of a transfer: reports failures ("upload_failed" unless the user
    // cancelled), then calls the completion or the error handler.
    Completion prepareDropUploadCompletionBlockForFile(const QUrl& file, const QString& filename,
                                                       const QString& mimeType, Completion completion,
                                                       ErrorHandler errorHandler) const;

    // A drop with a slug through VSKAPIv5 (to the trash); one without, by its
    // address.
    void deleteDrop(const VSKDropRef& drop, DeleteCompletion completion);
    // DELETE of the address with the parameters (a JSON body when given).
    void deleteCollectionForURL(const QUrl& url, const std::optional<QVariantMap>& params,
                                CollectionCompletion completion);
    // Cancels the drop's queued request, its form upload and its multipart
    // upload, in that order; answers whether either upload was cancelled.
    bool cancelUploadForDrop(const VSKDropRef& drop);

    // Whether an error is the user's cancellation of a transfer: the
    // transport's cancellation or the multipart uploader's, by domain and code.
    static bool isCancellation(const VSKError& error);

private:
    HttpRequest request(const QUrl& url, const QString& method) const;
    void openInBrowserIfWanted(const VSKDropRef& drop, qint64 actionType) const;

    QUrl m_baseURL;
    mutable QMutex m_lock;
    std::optional<QString> m_token;
    QList<QPair<QByteArray, QByteArray>> m_headers;
};
