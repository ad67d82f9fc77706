// Form uploads to object storage: building and starting the POST, cancelling.
#include "upload/VSKS3Manager.h"

#include "dropsui/client/VeskSaveToDiskController.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "upload/StorageTiming.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMimeDatabase>

#include <mutex>

namespace {
// Source position recorded in the errors uploadFile makes itself, which tells apart its early
// exits that share the same PlatformError.
QString place(int line)
{
    return QStringLiteral("%1 [Line %2]").arg(QString::fromUtf8(__FILE__)).arg(line);
}

// The answer an operation received, to be judged again as a whole.
StorageTransfers::Answer answerOf(const VSKS3Manager::OperationRef& operation,
                                  std::optional<PlatformError> error)
{
    // The operation is null when POST found the address unusable; status, body and headers then
    // keep their defaults and the error alone describes the outcome.
    StorageTransfers::Answer answer;
    if (operation) {
        answer.status = operation->status;
        answer.body = operation->body;
        answer.headers = {{QByteArrayLiteral("Content-Type"), operation->contentType}};
    }
    answer.error = std::move(error);
    return answer;
}

} // namespace

VSKS3Manager::VSKS3Manager() = default;
VSKS3Manager::~VSKS3Manager() = default;

VSKS3Manager& VSKS3Manager::sharedClient()
{
    static VSKS3Manager instance;
    return instance;
}

// Takes only m_transfersLock, and cancelUploadForDrop and POST call it while holding m_lock. The
// order is therefore m_lock before m_transfersLock; taking m_lock in here would deadlock them.
StorageTransfers& VSKS3Manager::transfers()
{
    QMutexLocker locker(&m_transfersLock);
    if (!m_transfers) {
        m_transfers = std::make_unique<StorageTransfers>(QStringLiteral("s3form"), 1);
        // The lane threads end while the application object still delivers
        // posted events to them (not at its destroyed signal, when they would
        // wait out their time limits).
        static std::once_flag cleanup;
        std::call_once(cleanup, [] {
            qAddPostRoutine([] {
                VSKS3Manager& manager = sharedClient();
                // Declared outside the inner block so that the transfers are destroyed after the
                // lock has been released, not while it is held.
                std::unique_ptr<StorageTransfers> ending;
                {
                    QMutexLocker inner(&manager.m_transfersLock);
                    ending = std::move(manager.m_transfers);
                }
            });
        });
    }
    return *m_transfers;
}

QString VSKS3Manager::determineMimeType(const QString& extension)
{
    static const QString fallback = QStringLiteral("application/octet-stream");
    if (extension.isEmpty())
        return fallback;
    // Matches by name alone, so "png" is looked up as "file.png" and no such file has to exist.
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension);
    return type.isValid() && !type.isDefault() ? type.name() : fallback;
}

// Checks the input, picks the form fields, puts the file in the drop's cache and then posts it.
// Problems found before the POST go straight to report(); afterwards the success and failure
// handlers both end in settle(), which receives the same shared completion.
void VSKS3Manager::uploadFile(const QUrl& fileURL, const QString& filename, const QString& mimeType,
                              const VSKDropRef& drop, const QVariantMap& data, bool shouldFinalize,
                              Progress progress, Completion completion)
{
    // Called once, on the main thread.
    auto finish = std::make_shared<Completion>(std::move(completion));
    // Clearing the shared completion after the call makes a second report do nothing and releases
    // whatever the completion had captured. It is touched only on the main thread here, so it
    // needs no lock.
    auto report = [finish](QVariant result, std::optional<VSKError> error) {
        Dispatch::onMainThread([finish, result, error] {
            if (*finish)
                (*finish)(result, error);
            *finish = nullptr;
        });
    };
    const PlatformError fileNotFound{FileNotFoundDomain, -1, {}, {}};
    // Only a drop that is an HLS stream may come without a file address; its form is then posted
    // without a file part.
    if (fileURL.isEmpty() && !(drop && drop->isHLSStream())) {
        report({}, VSKError::errorWithError(fileNotFound, place(__LINE__)));
        return;
    }
    // "s3" takes precedence when both sets of fields are present. With neither, the result is the
    // text "failed" beside the error, unlike the other early exits, which give an empty result.
    QVariantMap fields;
    if (data.contains(QStringLiteral("s3")))
        fields = data.value(QStringLiteral("s3")).toMap();
    else if (data.contains(QStringLiteral("ts_s3")))
        fields = data.value(QStringLiteral("ts_s3")).toMap();
    else {
        report(QStringLiteral("failed"), VSKError::errorWithError(fileNotFound, place(__LINE__)));
        return;
    }

    // The drop's cache holds the file from now on (not for live playlists).
    if (shouldFinalize && !filename.contains(QStringLiteral("m3u8")) && drop)
        VeskSaveToDiskController::sharedController().saveFileToDiskWith(fileURL, true, filename,
                                                                        drop->folderId());
    // Done for live playlists too, and before the storage address is checked, so the drop points
    // to its cache address even when nothing can be sent.
    if (drop)
        drop->setLocalURL(drop->prepareCacheURL());

    const QString target = data.value(QStringLiteral("url")).toString();
    if (target.isEmpty()) {
        // Nothing can be sent; the caller hears of it instead of waiting.
        Log::error(QStringLiteral("[s3] no storage address in the upload details for %1").arg(filename));
        report({},
               VSKError::errorWithError(PlatformError{PlatformError::UrlDomain,
                                                      PlatformError::UrlBadURL,
                                                      {},
                                                      QStringLiteral("The upload has no storage address.")},
                                        place(__LINE__)));
        return;
    }

    const QString path = fileURL.toLocalFile();
    // POST runs this step synchronously while it builds the form. When the file or its name is
    // unusable the step only logs and adds no part; it does not stop the request, so the storage's
    // answer decides the outcome.
    BodyStep body = [path, filename, mimeType, fileURL](FormData& form) {
        const QFileInfo info(path);
        if (!fileURL.isEmpty() && info.isFile() && info.isReadable() && !filename.isEmpty()) {
            // An empty type is derived from the upload's file name, not from the path on disk:
            // "a.tar.gz" is looked up by "gz".
            const QString type =
                mimeType.isEmpty() ? determineMimeType(QFileInfo(filename).suffix()) : mimeType;
            form.appendPartWithFile(path, QStringLiteral("file"), filename, type);
            return;
        }
        Log::error(QStringLiteral("*** ERROR: file url or data/filename not specified: %1 - %2/%3 bytes")
                       .arg(fileURL.toString(), filename)
                       .arg(info.isFile() ? info.size() : 0));
    };
    const QString dropId = drop ? drop->slug() : QString();
    // Both handlers judge the answer as a whole: in finalising mode even an
    // answer the client took as its own is a success only with the object's
    // key and ETag.
    Failure failure = [this, shouldFinalize, fileURL, filename, drop, data,
                       finish](const OperationRef& operation, const PlatformError& error) {
        // A transport error, or the refusal POST made of the answer: judged alike.
        settle(operation, StorageFormAnswer::judge(answerOf(operation, error), shouldFinalize),
               shouldFinalize, fileURL, filename, drop, data, finish);
    };
    Success success = [this, shouldFinalize, fileURL, filename, drop, data,
                       finish](const OperationRef& operation, const QVariant&) {
        settle(operation, StorageFormAnswer::judge(answerOf(operation, std::nullopt), shouldFinalize),
               shouldFinalize, fileURL, filename, drop, data, finish);
    };
    const OperationRef operation = POST(target, double(StorageTiming::requestTimeoutMs()) / 1000.0, fields,
                                        body, success, failure, std::move(progress));
    if (operation) {
        // cancelUploadForDrop reads userInfo under this lock, possibly from another thread.
        // Without a drop the stored slug is empty, and as that method turns empty slugs away, such
        // an upload cannot be cancelled through it.
        QMutexLocker locker(&m_lock);
        operation->userInfo = {
            {QStringLiteral("dropId"), dropId.isNull() ? QString(QLatin1String("")) : dropId}};
    }
}

VSKS3Manager::OperationRef VSKS3Manager::POST(const QString& address, double timeoutSeconds,
                                              const QVariantMap& parameters, BodyStep body, Success success,
                                              Failure failure, Progress progress)
{
    // Strict parsing plus the scheme and host checks reject relative addresses such as
    // "/bucket/file", which have nowhere to be sent.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        const PlatformError error{PlatformError::UrlDomain,
                                  PlatformError::UrlBadURL,
                                  {},
                                  QStringLiteral("The storage address is not usable.")};
        // Queued rather than called directly, so the failure handler does not run inside POST,
        // before the caller has seen the null result.
        Dispatch::asyncMain([failure, error] {
            if (failure)
                failure(nullptr, error);
        });
        return nullptr;
    }
    QList<QPair<QString, QString>> fields;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        fields.append({it.key(), it.value().toString()});
    FormData form;
    if (body)
        body(form);

    auto operation = std::make_shared<Operation>();
    operation->request.url = url;
    operation->request.method = QStringLiteral("POST");
    operation->request.timeoutMs = int(timeoutSeconds * 1000.0);
    {
        // Registered before the transfer starts, because the answer may arrive on another thread
        // before POST returns. The list is also what keeps the operation alive once POST's caller
        // lets go of it.
        QMutexLocker locker(&m_lock);
        operation->id = m_nextOperation++;
        m_operations.append(operation);
    }
    auto lastSent = std::make_shared<std::atomic<qint64>>(0);
    StorageTransfers::Progress sent;
    if (progress)
        sent = [progress, lastSent](qint64 done, qint64 total) {
            // The transport reports running totals, while the progress handler also wants the
            // step. Totals of 100 and then 250 give steps of 100 and 150; the counter is shared by
            // all calls for this request.
            const qint64 step = done - lastSent->exchange(done);
            Dispatch::onMainThread([progress, step, done, total] { progress(step, done, total); });
        };
    // The answer callback holds no ownership of its own. If the operation is already gone when the
    // answer reaches the main thread, neither handler runs.
    std::weak_ptr<Operation> weak = operation;
    const auto transfer = transfers().postForm(
        url, fields, form.file, operation->request.timeoutMs, sent,
        [this, weak, success, failure](const StorageTransfers::Answer& answer) {
            Dispatch::onMainThread([this, weak, success, failure, answer] {
                const OperationRef operation = weak.lock();
                if (!operation)
                    return;
                // Taken off the list before the handlers run, so inside them the request is no
                // longer counted and can no longer be cancelled. The local reference keeps it
                // alive meanwhile.
                finishOperation(operation);
                // Filled in before either handler is called, since those from uploadFile rebuild
                // the whole answer from these fields through answerOf.
                operation->status = answer.status;
                operation->body = answer.body;
                operation->contentType = answer.header("Content-Type");
                QVariant decoded;
                if (StorageFormAnswer::accepted(answer, &decoded)) {
                    if (success)
                        success(operation, decoded);
                    return;
                }
                PlatformError error;
                // A transport error is passed on as it is. An answer that arrived but was not
                // accepted becomes a bad-server-response error carrying status and body under the
                // keys that UploadRefusal reads, so a 403 keeps its explanation.
                if (answer.error) {
                    error = *answer.error;
                } else {
                    error = PlatformError{PlatformError::UrlDomain,
                                          PlatformError::UrlBadServerResponse,
                                          {{VSKError::FailingResponseStatusKey, answer.status},
                                           {VSKError::FailingResponseDataKey, answer.body}},
                                          QStringLiteral("Request failed: %1").arg(answer.status)};
                }
                if (failure)
                    failure(operation, error);
            });
        });
    // The transfer id is stored under the lock that cancelUploadForDrop holds when reading it.
    // That method makes no transport call while the id is 0, so an operation already marked
    // cancelled is stopped here instead.
    QMutexLocker locker(&m_lock);
    operation->transfer = transfer;
    if (operation->cancelled)
        transfers().cancel(transfer);
    return operation;
}

void VSKS3Manager::finishOperation(const OperationRef& operation)
{
    QMutexLocker locker(&m_lock);
    m_operations.removeOne(operation);
}

// Marks the first matching request and stops its transfer, but leaves it on the list; it goes once
// the transport has answered. True therefore means the cancellation was asked for, not that the
// upload has ended.
bool VSKS3Manager::cancelUploadForDrop(const VSKDropRef& drop)
{
    const QString slug = drop ? drop->slug() : QString();
    if (slug.isEmpty())
        return false;
    QMutexLocker locker(&m_lock);
    for (const OperationRef& operation : std::as_const(m_operations)) {
        // Requests already marked are passed over, so with two requests for one drop a second call
        // reaches the second one and a third returns false.
        if (operation->cancelled || operation->userInfo.value(QStringLiteral("dropId")).toString() != slug)
            continue;
        operation->cancelled = true;
        if (operation->transfer)
            transfers().cancel(operation->transfer);
        return true;
    }
    return false;
}

int VSKS3Manager::operationCount() const
{
    QMutexLocker locker(&m_lock);
    // Cancelled requests still count until their answer has been handled on the main thread.
    return int(m_operations.size());
}

void VSKS3Manager::finalizeDropUpload(const QString& url, const QString& key, const QString& checksum,
                                      VSKAPIv5::DropCompletion completion)
{
    // Touches neither the operation list nor its lock; the outcome goes directly from the service
    // client to the completion.
    VSKAPIv5::shared().completeUploadWithUrl(url, key, checksum, std::move(completion));
}
