#pragma once

#include "drops/VSKDrop.h"
#include "foundation/PlatformError.h"
#include "service/HttpRequest.h"
#include "service/VSKAPIv5.h"
#include "service/VSKError.h"
#include "upload/StorageFormAnswer.h"
#include "upload/StorageTransfers.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// Sends one file to object storage as a form POST built from the fields the
// service returned for a drop ("s3", or "ts_s3" for live segments, posted to
// "url"), judges the storage's answer (201 with the object's <Key> and <ETag>
// in XML) and, when asked to, finalises the drop through the service.
//
// The file part is streamed from disk. Every outcome reaches the completion
// exactly once, on the main thread; results (first value) are a VSKDropRef (a
// finalised drop), the text "success" or "failed", a decoded JSON answer, or
// nothing. A user's cancellation (cancelUploadForDrop) ends the upload with
// the transport's cancelled error (NSURLErrorDomain, -999).
class VSKS3Manager
{
public:
    using Completion = std::function<void(QVariant result, std::optional<VSKError> error)>;
    // Bytes written in the last step, in all, and expected in all.
    using Progress =
        std::function<void(qint64 bytesWritten, qint64 totalBytesWritten, qint64 totalBytesExpected)>;

    // One form request: its user information ("dropId"), the request as sent
    // (address, method) and, once answered, the storage's status and body.
    struct Operation
    {
        quint64 id = 0;
        QVariantMap userInfo;
        HttpRequest request;
        int status = 0;
        QByteArray body;
        QByteArray contentType;
        bool cancelled = false;
        StorageTransfers::TaskId transfer = 0;
    };
    using OperationRef = std::shared_ptr<Operation>;
    using Success = std::function<void(const OperationRef& operation, const QVariant& answer)>;
    using Failure = std::function<void(const OperationRef& operation, const PlatformError& error)>;

    // The parts a body step appends after the form fields.
    struct FormData
    {
        std::optional<StorageTransfers::FormFile> file;
        void appendPartWithFile(const QString& path, const QString& name, const QString& fileName,
                                const QString& mimeType)
        {
            file = StorageTransfers::FormFile{name, fileName, mimeType, path};
        }
    };
    using BodyStep = std::function<void(FormData& form)>;

    static inline const QString FileNotFoundDomain = QStringLiteral("com.halvex.OrvaneMacOSX.fileNotFound");

    VSKS3Manager();
    ~VSKS3Manager();
    VSKS3Manager(const VSKS3Manager&) = delete;
    VSKS3Manager& operator=(const VSKS3Manager&) = delete;

    static VSKS3Manager& sharedClient();

    // The MIME type of a file name extension; "application/octet-stream" when
    // none is known.
    static QString determineMimeType(const QString& extension);

    void uploadFile(const QUrl& fileURL, const QString& filename, const QString& mimeType,
                    const VSKDropRef& drop, const QVariantMap& data, bool shouldFinalize, Progress progress,
                    Completion completion);

    // Starts a form POST to the absolute address: the parameters as text parts
    // (in key order), then what the body step appends. Handlers run on the main
    // thread. Answers nothing when the address is unusable (the failure handler
    // then runs later with no operation).
    OperationRef POST(const QString& address, double timeoutSeconds, const QVariantMap& parameters,
                      BodyStep body, Success success, Failure failure, Progress progress = {});

    // Completes a form upload through the service.
    void finalizeDropUpload(const QString& url, const QString& key, const QString& checksum,
                            VSKAPIv5::DropCompletion completion);

    // Cancels the first request of the drop, in the order they were started.
    bool cancelUploadForDrop(const VSKDropRef& drop);

    // Requests not yet answered.
    int operationCount() const;

private:
    // Reports the verdict on the operation's answer, finalising the drop first
    // when it says so.
    void settle(const OperationRef& operation, const StorageFormAnswer::Verdict& verdict, bool shouldFinalize,
                const QUrl& fileURL, const QString& filename, const VSKDropRef& drop, const QVariantMap& data,
                const std::shared_ptr<Completion>& completion);
    void finishOperation(const OperationRef& operation);
    // Made on first use; its threads end before the application object does.
    StorageTransfers& transfers();

    QMutex m_transfersLock;
    std::unique_ptr<StorageTransfers> m_transfers;
    mutable QMutex m_lock;
    QList<OperationRef> m_operations;
    quint64 m_nextOperation = 1;
};
