#pragma once

#include "drops/VSKDrop.h"
#include "platform/Job.h"
#include "service/VSKError.h"

#include <QMetaType>
#include <QMutex>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// One form upload of a file to object storage as a job of type "s3UploadJob":
// a run posts the form through VSKS3Manager; a failed run is retried with waits
// doubling from 1 s, except after HTTP 403 or the user's cancellation; the
// outcome reaches the completion once.
class S3UploadJob final : public Job
{
public:
    // (bytes sent so far, bytes to send in all)
    using Progress = std::function<void(qint64 bytesSent, qint64 bytesExpected)>;
    // (result: the finalised drop as VSKDropRef, or what the storage client gave; error)
    using Completion = std::function<void(QVariant result, std::optional<VSKError> error)>;

    static inline const QString TypeName = QStringLiteral("s3UploadJob");
    static inline const QString FileURLKey = QStringLiteral("fileURL");       // QUrl
    static inline const QString FileNameKey = QStringLiteral("fileName");     // QString
    static inline const QString MimeTypeKey = QStringLiteral("mimeType");     // QString, optional
    static inline const QString FinalizeKey = QStringLiteral("finalize");     // bool
    static inline const QString DropKey = QStringLiteral("drop");             // VSKDropRef
    static inline const QString S3DetailsKey = QStringLiteral("s3Details");   // QVariantMap
    static inline const QString ProgressKey = QStringLiteral("progress");     // Progress
    static inline const QString CompletionKey = QStringLiteral("completion"); // Completion, optional

    // Copies the parameters; a missing or mistyped entry leaves its field empty
    // (a job without a file then fails its runs with the file-not-found error).
    explicit S3UploadJob(const QVariantMap& params);

    void onRun(JobCallback callback) override;
    RetryAnswer onRetry(const JobError& error) override;
    void onRemove(const JobResult& result) override;

    // The JobError a failed run reports for a storage client's error: the
    // same domain and code, and the HTTP status under "status".
    static JobError toJobError(const VSKError& error);

private:
    // What the storage client's completion touches; shared with it, so that a
    // late answer never reaches a job the queue has let go.
    struct State
    {
        QMutex lock;
        Completion completion;
        std::optional<VSKError> error;
        Completion take()
        {
            QMutexLocker locker(&lock);
            return std::exchange(completion, nullptr);
        }
    };

    QUrl m_fileURL;
    QString m_filename;
    QString m_mimeType;
    bool m_finalize = false;
    VSKDropRef m_drop;
    QVariantMap m_s3Details;
    Progress m_progress;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

Q_DECLARE_METATYPE(S3UploadJob::Progress)
Q_DECLARE_METATYPE(S3UploadJob::Completion)
