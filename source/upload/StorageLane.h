#pragma once

#include "upload/StorageTransfers.h"

#include <QMutex>
#include <QObject>

#include <map>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QThread;
class QTimer;

// One network thread of StorageTransfers with its own access manager. The
// thread starts with the first work posted and ends, with its access manager
// (and the HTTP thread the manager keeps), once the lane has had nothing to do
// for IdleEndMs; the next work starts them again. Every member but the
// constructor, destructor and post() runs on the lane's thread.
class StorageLane final
{
public:
    // How long a lane with no transfer keeps its thread: long enough for the
    // requests of one upload and the next shortly after it to share their
    // connections, short enough that an idle application keeps none.
    static constexpr int IdleEndMs = 5000;

    StorageLane(StorageTransfers& owner, const QString& name);
    ~StorageLane();
    StorageLane(const StorageLane&) = delete;
    StorageLane& operator=(const StorageLane&) = delete;

    // Runs the work on the lane's thread, starting it when it is not running.
    void post(std::function<void()> work);

    void startPut(StorageTransfers::TaskId id, const QUrl& url, const QString& path, qint64 offset,
                  qint64 length, int timeoutMs, StorageTransfers::Completion completion);
    void startForm(StorageTransfers::TaskId id, const QUrl& url, const QList<QPair<QString, QString>>& fields,
                   const std::optional<StorageTransfers::FormFile>& file, int timeoutMs,
                   StorageTransfers::Progress progress, StorageTransfers::Completion completion);
    void cancelTask(StorageTransfers::TaskId id);

private:
    struct Running;
    void watch(StorageTransfers::TaskId id, QNetworkReply* reply, int timeoutMs,
               StorageTransfers::Progress progress, StorageTransfers::Completion completion);
    void complete(StorageTransfers::TaskId id, const StorageTransfers::Answer& answer,
                  const StorageTransfers::Completion& completion);
    // Starts the idle countdown when nothing runs (on the lane's thread).
    void armIdleEnd();
    // Ends the thread when nothing ran or came since the countdown began.
    void endWhenIdle();
    // Waits (bounded) for a thread that was told to end, and frees it.
    void joinEnded();

    StorageTransfers& m_owner;
    const QString m_name;
    QMutex m_lock; // guards the thread, its context and m_pending
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<QThread> m_ended;          // told to end by endWhenIdle()
    QObject* m_context = nullptr;              // lives on m_thread; parent of the access manager
    QTimer* m_idle = nullptr;                  // child of m_context
    int m_pending = 0;                         // posted work not yet run
    QNetworkAccessManager* m_access = nullptr; // lives on m_thread
    std::map<StorageTransfers::TaskId, std::shared_ptr<Running>> m_running;
};
