#pragma once

#include "foundation/PlatformError.h"
#include "service/HttpRequest.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QThread;

// The process-wide HTTP session. Requests run on a network thread of the
// session's own; each completion runs on that thread (never on the caller's
// stack) with the body, the response head when an HTTP answer came, and the
// transport error when none did. Transport errors carry the URL-loading codes of
// PlatformError.
class URLSession : public QObject
{
    Q_OBJECT
public:
    using TaskId = quint64;
    using Completion = std::function<void(QByteArray body, std::optional<HttpResponse> response,
                                          std::optional<PlatformError> error)>;

    static URLSession& shared();
    URLSession();
    ~URLSession() override;

    TaskId dataTask(const HttpRequest& request, Completion completion);
    // Keeps answers the service allows to be cached, and WebCacheRule lets
    // through, in a disk cache of at most that many bytes in the folder (made
    // when missing, private to the user). Returns once set; without a folder
    // that can be made private there is no cache.
    void setDiskCache(const QString& folder, qint64 maximumBytes);
    // The disk cache's folder and size; empty and 0 without one.
    QString diskCacheFolder() const;
    qint64 diskCacheMaximumSize() const;
    // Cancels a running task; its completion gets the cancelled error (-999).
    void cancel(TaskId task);
    // Ends the network thread (when the application quits). Later tasks fail at
    // once with the cancelled error, their completions run on a pool thread.
    void end();

    static PlatformError errorForNetworkError(int qtNetworkError, const QString& text);

private:
    void startOnNetworkThread(TaskId id, const HttpRequest& request, Completion completion);

    std::unique_ptr<QThread> m_thread;
    QObject* m_worker = nullptr; // lives on m_thread, owns the access manager
    QNetworkAccessManager* m_access = nullptr;
    std::atomic<TaskId> m_next{1};
    QMutex m_endLock; // guards m_ended and the posting to m_worker
    bool m_ended = false;
};
