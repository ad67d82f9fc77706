#pragma once

#include "upload/StorageTransfers.h"

#include <QObject>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QThread;

// One network thread of StorageTransfers with its own access manager. Every
// member but the constructor, destructor and post() runs on the lane's thread.
class StorageLane final : public QObject
{
    Q_OBJECT
public:
    StorageLane(StorageTransfers& owner, const QString& name);
    ~StorageLane() override;

    // Runs the work on the lane's thread.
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

    StorageTransfers& m_owner;
    std::unique_ptr<QThread> m_thread;
    QNetworkAccessManager* m_access = nullptr; // lives on m_thread
    std::map<StorageTransfers::TaskId, std::shared_ptr<Running>> m_running;
};
