#pragma once

#include "foundation/PlatformError.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class StorageLane;

// The HTTP transfers to object storage: part PUTs whose body is streamed from
// a window of a file, and form POSTs whose file part is streamed from disk.
//
// Transfers run on network threads of their own ("lanes", each with its own
// connection pool of six connections per host), so several lanes give more
// parallel connections to one storage host; a new transfer goes to the lane
// with the fewest transfers. A lane's thread runs only while it has work and
// for a few seconds after (StorageLane::IdleEndMs). Each transfer completes exactly once, on its
// lane's thread, with the HTTP answer or a transport error (the URL-loading
// codes of PlatformError). A transfer whose connection stays silent for the
// given time ends with -1001 (timed out); cancel() ends it with -999.
class StorageTransfers
{
public:
    using TaskId = quint64;
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Answer
    {
        int status = 0; // 0 when no HTTP answer came
        Headers headers;
        QByteArray body;
        std::optional<PlatformError> error; // set when no HTTP answer came

        // The first header of that name, in any case; empty when none came.
        QByteArray header(const QByteArray& name) const
        {
            for (const auto& [key, value] : headers)
                if (key.compare(name, Qt::CaseInsensitive) == 0)
                    return value;
            return {};
        }
    };
    using Completion = std::function<void(const Answer& answer)>;
    // Bytes of the request body sent so far, and in all.
    using Progress = std::function<void(qint64 sent, qint64 total)>;

    struct FormFile
    {
        QString fieldName;
        QString fileName;
        QString contentType;
        QString path;
    };

    explicit StorageTransfers(const QString& name, int lanes);
    ~StorageTransfers();
    StorageTransfers(const StorageTransfers&) = delete;
    StorageTransfers& operator=(const StorageTransfers&) = delete;

    // PUT with "Content-Length" = `length` and the file's bytes [offset,
    // offset + length) as body.
    TaskId putFileSegment(const QUrl& url, const QString& path, qint64 offset, qint64 length, int timeoutMs,
                          Completion completion);
    // POST of a multipart form: one text part per field in the order given,
    // then the file part when there is one.
    TaskId postForm(const QUrl& url, const QList<QPair<QString, QString>>& fields,
                    const std::optional<FormFile>& file, int timeoutMs, Progress progress,
                    Completion completion);
    // Ends the transfer with the cancelled error; nothing when it has ended.
    void cancel(TaskId task);

    // Transfers not yet completed.
    int activeCount() const;

    // An address fit for the log: scheme, host, port and path, never the query
    // (presigned addresses carry their signature there).
    static QString loggableAddress(const QUrl& url);

private:
    friend class StorageLane;
    StorageLane* pickLane(TaskId id);
    void finished(TaskId id);

    std::vector<std::unique_ptr<StorageLane>> m_lanes;
    mutable QMutex m_lock;
    QList<QPair<TaskId, StorageLane*>> m_tasks;
    std::atomic<TaskId> m_next{1};
};
