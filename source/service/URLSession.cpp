/*
 * Sends HTTP requests from one network thread, where the worker object, the access manager and the
 * replies live. Public calls post lambdas to m_worker: dataTask and cancel return without waiting,
 * while the disk cache calls block until theirs has run. A started reply is entered in
 * runningTasks() under its id, where cancel finds it, and is removed when it finishes; its handler
 * then sorts the result into a response or an error. In dataTask, cancel and setDiskCache,
 * m_endLock covers both the check of m_ended and the posting, so none of them posts to the worker
 * once end() has set the flag.
 */
#include "service/URLSession.h"

#include "platform/ReplyLength.h"
#include "service/WebCacheRule.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

namespace {
QMutex tasksLock;
// Guarded by tasksLock. The QPointer turns null when a reply is deleted, so an entry never
// dangles.
QHash<URLSession::TaskId, QPointer<QNetworkReply>>& runningTasks()
{
    static QHash<URLSession::TaskId, QPointer<QNetworkReply>> tasks;
    return tasks;
}
} // namespace

URLSession& URLSession::shared()
{
    // Kept for the life of the process; its network thread ends when the
    // application object goes away.
    static URLSession* session = [] {
        auto* made = new URLSession;
        // Runs when the application object is destroyed. The session itself is never deleted, so
        // late callers still find a valid object and get the cancelled error.
        qAddPostRoutine([] { URLSession::shared().end(); });
        return made;
    }();
    return *session;
}

URLSession::URLSession() : m_thread(std::make_unique<QThread>())
{
    m_thread->setObjectName(QStringLiteral("kivra-network"));
    m_worker = new QObject; // deleted on its own thread when the thread finishes
    // The worker has no parent, since Qt refuses to move an object that has one to another thread.
    m_worker->moveToThread(m_thread.get());
    connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
    // The access manager must be created on the thread that uses it. Blocking here means m_access
    // is set before the constructor returns, so later lambdas need no check for null.
    QMetaObject::invokeMethod(
        m_worker,
        [this] {
            m_access = new QNetworkAccessManager(m_worker);
            m_access->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        },
        Qt::BlockingQueuedConnection);
}

URLSession::~URLSession()
{
    end();
}

// Blocks until the network thread has run the lambda, so it must not be called from a completion,
// which runs on that same thread and would wait for itself.
void URLSession::setDiskCache(const QString& folder, qint64 maximumBytes)
{
    QMutexLocker locker(&m_endLock);
    if (m_ended)
        return;
    QMetaObject::invokeMethod(
        m_worker,
        [this, folder, maximumBytes] {
            if (!WebCacheRule::prepareFolder(folder))
                return;
            // Created on the network thread with the manager as parent, because both must live on
            // one thread.
            auto* cache = new QNetworkDiskCache(m_access);
            cache->setCacheDirectory(folder);
            cache->setMaximumCacheSize(maximumBytes);
            m_access->setCache(cache); // the manager owns it from here
        },
        Qt::BlockingQueuedConnection);
}

QString URLSession::diskCacheFolder() const
{
    QString folder;
    // Writing to the local by reference is sound only because the call blocks until the lambda is
    // done. Without a disk cache the cast gives null and the folder stays empty.
    QMetaObject::invokeMethod(
        m_worker,
        [this, &folder] {
            if (const auto* cache = qobject_cast<QNetworkDiskCache*>(m_access->cache()))
                folder = cache->cacheDirectory();
        },
        Qt::BlockingQueuedConnection);
    return folder;
}

qint64 URLSession::diskCacheMaximumSize() const
{
    qint64 size = 0;
    QMetaObject::invokeMethod(
        m_worker,
        [this, &size] {
            if (const auto* cache = qobject_cast<QNetworkDiskCache*>(m_access->cache()))
                size = cache->maximumCacheSize();
        },
        Qt::BlockingQueuedConnection);
    return size;
}

// Only the first call does the work; the flag makes a later one, such as the destructor's, return
// at once.
void URLSession::end()
{
    {
        // The lock is released before the wait. A completion still running on the network thread
        // may call dataTask, which needs this lock, and would otherwise hold up the thread being
        // waited for.
        QMutexLocker locker(&m_endLock);
        if (m_ended)
            return;
        m_ended = true;
    }
    m_thread->quit();
    m_thread->wait(5000);
}

// The id is given out before the request starts, so a caller can cancel at once: both calls post
// to the same worker, and the start runs before the cancel.
URLSession::TaskId URLSession::dataTask(const HttpRequest& request, Completion completion)
{
    const TaskId id = m_next++;
    QMutexLocker locker(&m_endLock);
    // The completion goes to a pool thread even here, so it never runs inside the caller's own
    // call.
    if (m_ended) {
        // Work still running while the application quits (a report, a job being
        // cancelled) must not reach the network thread's objects, which are gone.
        QThreadPool::globalInstance()->start([completion = std::move(completion)] {
            completion({}, std::nullopt,
                       PlatformError{PlatformError::UrlDomain,
                                     PlatformError::UrlCancelled,
                                     {},
                                     QStringLiteral("The application is quitting.")});
        });
        return id;
    }
    QMetaObject::invokeMethod(
        m_worker,
        [this, id, request, completion = std::move(completion)] {
            startOnNetworkThread(id, request, completion);
        },
        Qt::QueuedConnection);
    return id;
}

void URLSession::cancel(TaskId task)
{
    QMutexLocker locker(&m_endLock);
    if (m_ended)
        return;
    QMetaObject::invokeMethod(
        m_worker,
        [task] {
            // The pointer is copied out and the lock released before abort(), which emits finished
            // at once. The finished handler takes tasksLock too, and the mutex is not recursive. A
            // task that has already finished is no longer listed, and nothing happens.
            QPointer<QNetworkReply> reply;
            {
                QMutexLocker locker(&tasksLock);
                reply = runningTasks().value(task);
            }
            if (reply)
                reply->abort();
        },
        Qt::QueuedConnection);
}

void URLSession::startOnNetworkThread(TaskId id, const HttpRequest& request, Completion completion)
{
    // A URL without a scheme, such as "example/path", is refused before a reply exists, so this
    // task never enters the table.
    if (!request.url.isValid() || request.url.scheme().isEmpty()) {
        completion(
            {}, std::nullopt,
            PlatformError{PlatformError::UrlDomain, PlatformError::UrlBadURL, {}, QStringLiteral("bad URL")});
        return;
    }
    QNetworkRequest qrequest(request.url);
    for (const auto& field : request.headers)
        qrequest.setRawHeader(field.first, field.second);
    qrequest.setTransferTimeout(request.timeoutMs);
    // Answers to authenticated requests (and so every answer carrying a
    // token) never reach the disk cache, nor are they answered from it.
    if (!WebCacheRule::mayStoreAnswerTo(request)) {
        qrequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        qrequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    }
    QNetworkReply* reply = nullptr;
    const QByteArray method = request.effectiveMethod().toUtf8();
    // A GET that carries a body also takes the custom path, because get() here is given none.
    if (request.body.isEmpty() && method == "GET")
        reply = m_access->get(qrequest);
    else
        reply = m_access->sendCustomRequest(qrequest, method, request.body);
    {
        QMutexLocker locker(&tasksLock);
        runningTasks().insert(id, reply);
    }
    connect(reply, &QNetworkReply::finished, reply, [reply, id, completion] {
        {
            QMutexLocker locker(&tasksLock);
            runningTasks().remove(id);
        }
        // Deletion waits for the event loop, so the reply can still be read in the rest of this
        // handler.
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QByteArray body = reply->readAll();
        // Any HTTP status counts as an answer: a 404 reaches the completion with its body and
        // response and no transport error, although Qt reports an error for it. Only the checks
        // below turn a reply with a status into a failure.
        if (status.isValid()) {
            HttpResponse response;
            response.statusCode = status.toInt();
            response.url = reply->url();
            for (const auto& pair : reply->rawHeaderPairs())
                response.headers.append(pair);
            // An answer cut off in the middle is a lost connection, not an
            // answer; Qt reports no error when the body fell short of its
            // named length.
            if (reply->error() == QNetworkReply::RemoteHostClosedError ||
                reply->error() == QNetworkReply::OperationCanceledError ||
                reply->error() == QNetworkReply::TimeoutError) {
                completion({}, std::nullopt, errorForNetworkError(reply->error(), reply->errorString()));
                return;
            }
            if (reply->error() == QNetworkReply::NoError && ReplyLength::isCutShort(*reply, body.size())) {
                completion({}, std::nullopt,
                           errorForNetworkError(
                               QNetworkReply::RemoteHostClosedError,
                               QStringLiteral("The connection closed in the middle of the answer.")));
                return;
            }
            completion(body, response, std::nullopt);
            return;
        }
        completion({}, std::nullopt, errorForNetworkError(reply->error(), reply->errorString()));
    });
}

PlatformError URLSession::errorForNetworkError(int qtNetworkError, const QString& text)
{
    // Qt errors without a case of their own keep this code.
    qint64 code = PlatformError::UrlBadServerResponse;
    switch (static_cast<QNetworkReply::NetworkError>(qtNetworkError)) {
    case QNetworkReply::OperationCanceledError:
        code = PlatformError::UrlCancelled;
        break;
    case QNetworkReply::TimeoutError:
        code = PlatformError::UrlTimedOut;
        break;
    case QNetworkReply::ConnectionRefusedError:
        code = PlatformError::UrlCannotConnectToHost;
        break;
    case QNetworkReply::HostNotFoundError:
        code = PlatformError::UrlCannotFindHost;
        break;
    case QNetworkReply::RemoteHostClosedError:
        code = PlatformError::UrlNetworkConnectionLost;
        break;
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        code = PlatformError::UrlNotConnectedToInternet;
        break;
    case QNetworkReply::ProtocolUnknownError:
        code = PlatformError::UrlUnsupportedURL;
        break;
    case QNetworkReply::ProtocolFailure:
        code = PlatformError::UrlCannotParseResponse;
        break;
    default:
        break;
    }
    PlatformError error{PlatformError::UrlDomain, code, {}, text};
    // Cancelling has one fixed description, whatever text Qt supplied.
    if (code == PlatformError::UrlCancelled)
        error.description = QStringLiteral("canceled");
    return error;
}
