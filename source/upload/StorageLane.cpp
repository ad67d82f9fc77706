/*
 * Runs HTTP uploads on a network thread that is made on demand and ended after idling. post()
 * queues work to m_context on that thread; startPut() and startForm() build a request and hand its
 * reply to watch(), whose handlers turn the end of the reply into one Answer and pass it to
 * complete(). m_lock covers what post() shares with the thread's own end, while m_running is used
 * on the lane's thread alone and needs no lock. endWhenIdle() parks the ended thread in m_ended,
 * and the next post() or the destructor waits for it.
 */
#include "upload/StorageLane.h"

#include "platform/TcpLowDelay.h"
#include "service/URLSession.h"
#include "upload/FileSegmentDevice.h"

#include <QCoreApplication>
#include <QFile>
#include <QHttpMultiPart>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

// Shared by the map and the handlers of the reply, so the flags stay readable after complete() has
// erased the map entry. Each flag is set before abort(), as the finished handler reads them to
// choose the error.
struct StorageLane::Running
{
    QPointer<QNetworkReply> reply;
    QTimer* timer = nullptr; // child of the reply
    bool cancelled = false;
    bool timedOut = false;
};

StorageLane::StorageLane(StorageTransfers& owner, const QString& name) : m_owner(owner), m_name(name) {}

StorageLane::~StorageLane()
{
    // End what still runs (each completion gets the cancelled error), then the
    // thread. Every wait is bounded. Once the application object is gone the
    // thread no longer runs posted work: it is only told to end.
    QMutexLocker locker(&m_lock);
    joinEnded();
    if (!m_thread)
        return;
    if (!QCoreApplication::instance()) {
        m_thread->quit();
        if (!m_thread->wait(1000))
            (void)m_thread.release(); // left to the ending process
        return;
    }
    QSemaphore done;
    ++m_pending; // keeps the thread from ending by itself meanwhile
    QMetaObject::invokeMethod(
        m_context,
        [this, &done] {
            // Cancelling erases from m_running while abort() is still on the stack, so the ids are
            // copied before the loop that cancels.
            std::vector<StorageTransfers::TaskId> ids;
            for (const auto& [id, running] : m_running)
                ids.push_back(id);
            for (const auto id : ids)
                cancelTask(id);
            delete m_access;
            m_access = nullptr;
            done.release();
        },
        Qt::QueuedConnection);
    locker.unlock(); // the cancelled completions may post to the lane
    done.tryAcquire(1, 10000);
    locker.relock();
    m_thread->quit();
    if (!m_thread->wait(10000))
        (void)m_thread.release(); // destroying a running thread would abort
}

void StorageLane::post(std::function<void()> work)
{
    // Held until the work is queued, so endWhenIdle() cannot end the thread between the check and
    // the queueing. Queued calls to one context run in order, so the set-up below runs before the
    // first work and m_access exists by then.
    QMutexLocker locker(&m_lock);
    if (!m_thread) {
        joinEnded();
        m_thread = std::make_unique<QThread>();
        m_thread->setObjectName(m_name);
        m_context = new QObject; // deleted on its thread when the thread finishes
        m_context->moveToThread(m_thread.get());
        QObject::connect(m_thread.get(), &QThread::finished, m_context, &QObject::deleteLater);
        m_thread->start();
        ++m_pending;
        QMetaObject::invokeMethod(
            m_context,
            [this, context = m_context] {
                m_access = new QNetworkAccessManager(context);
                m_access->setAutoDeleteReplies(false);
                m_idle = new QTimer(context);
                m_idle->setSingleShot(true);
                m_idle->setInterval(IdleEndMs);
                QObject::connect(m_idle, &QTimer::timeout, context, [this] { endWhenIdle(); });
                QMutexLocker inner(&m_lock);
                --m_pending;
            },
            Qt::QueuedConnection);
    }
    ++m_pending;
    QMetaObject::invokeMethod(
        m_context,
        [this, work = std::move(work)] {
            work();
            {
                QMutexLocker inner(&m_lock);
                --m_pending;
            }
            armIdleEnd();
        },
        Qt::QueuedConnection);
}

void StorageLane::armIdleEnd()
{
    // start() on a running timer begins the countdown anew, so IdleEndMs counts from the last work
    // done.
    if (m_running.empty() && m_idle)
        m_idle->start();
}

void StorageLane::endWhenIdle()
{
    QMutexLocker locker(&m_lock);
    if (m_pending > 0 || !m_running.empty())
        return;      // work came meanwhile; it arms the countdown again when done
    delete m_access; // and with it the manager's HTTP thread
    m_access = nullptr;
    m_idle = nullptr; // a child of the context, which goes with the thread
    m_context = nullptr;
    // A thread cannot wait for itself, so it is parked here for another to join. m_ended is empty
    // at this point, since post() joins the previous thread before it starts a new one.
    m_ended = std::move(m_thread);
    m_ended->quit();
}

void StorageLane::joinEnded()
{
    if (m_ended && !m_ended->wait(5000))
        (void)m_ended.release(); // still ending; destroying it would abort
    m_ended.reset();
}

void StorageLane::startPut(StorageTransfers::TaskId id, const QUrl& url, const QString& path, qint64 offset,
                           qint64 length, int timeoutMs, StorageTransfers::Completion completion)
{
    auto* body = new FileSegmentDevice(path, offset, length);
    if (!body->open(QIODevice::ReadOnly)) {
        delete body;
        // The file could not be read: no request is made.
        complete(id,
                 {0,
                  {},
                  {},
                  PlatformError{QStringLiteral("NSCocoaErrorDomain"),
                                260,
                                {},
                                QStringLiteral("The part of the file could not be read.")}},
                 completion);
        return;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentLengthHeader, length);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = m_access->put(request, body);
    // put() does not take the device over, and the device must last as long as the request reads
    // it; as a child it goes with the reply.
    body->setParent(reply);
    watch(id, reply, timeoutMs, {}, std::move(completion));
}

void StorageLane::startForm(StorageTransfers::TaskId id, const QUrl& url,
                            const QList<QPair<QString, QString>>& fields,
                            const std::optional<StorageTransfers::FormFile>& file, int timeoutMs,
                            StorageTransfers::Progress progress, StorageTransfers::Completion completion)
{
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    // Backslashes go first, or those added before quotes would be doubled in turn: a"b becomes
    // a\"b.
    auto quoted = [](QString text) {
        return text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('"'), QStringLiteral("\\\""));
    };
    for (const auto& [name, value] : fields) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"").arg(quoted(name)));
        part.setBody(value.toUtf8());
        form->append(part);
    }
    if (file) {
        auto* device = new QFile(file->path, form);
        if (device->open(QIODevice::ReadOnly)) {
            QHttpPart part;
            // The two-argument arg() fills both places in one pass, so a "%2" within the field
            // name stays as it is.
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                           QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"")
                               .arg(quoted(file->fieldName), quoted(file->fileName)));
            part.setHeader(QNetworkRequest::ContentTypeHeader, file->contentType);
            part.setBodyDevice(device);
            form->append(part);
        }
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = m_access->post(request, form);
    form->setParent(reply);
    watch(id, reply, timeoutMs, std::move(progress), std::move(completion));
}

void StorageLane::watch(StorageTransfers::TaskId id, QNetworkReply* reply, int timeoutMs,
                        StorageTransfers::Progress progress, StorageTransfers::Completion completion)
{
    auto running = std::make_shared<Running>();
    running->reply = reply;
    running->timer = new QTimer(reply);
    running->timer->setSingleShot(true);
    running->timer->setInterval(timeoutMs);
    m_running[id] = running;

    QTimer* timer = running->timer;
    QObject::connect(timer, &QTimer::timeout, reply, [running] {
        running->timedOut = true;
        if (running->reply)
            running->reply->abort();
    });
    // Once the body has started on its connection, the rest of it, and the
    // requests after it on that connection, leave without Nagle's wait.
    const QUrl url = reply->url();
    // A port given in the address wins; otherwise https gives 443 and any other scheme 80.
    const auto port = quint16(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                     [timer, progress, port, marked = false](qint64 sent, qint64 total) mutable {
                         // Progress restarts the countdown, so timeoutMs limits silence and not
                         // the whole transfer: with 300000 ms an upload of an hour goes on while
                         // bytes keep moving.
                         timer->start();
                         if (!marked && sent > 0) {
                             marked = true;
                             TcpLowDelay::applyToConnectionsTo(port);
                         }
                         if (progress && total > 0)
                             progress(sent, total);
                     });
    QObject::connect(reply, &QNetworkReply::downloadProgress, timer, qOverload<>(&QTimer::start));
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, id, running, completion] {
        QNetworkReply* reply = running->reply;
        if (!reply)
            return;
        running->timer->stop();
        StorageTransfers::Answer answer;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A cancelled or timed-out reply may already carry a status, so both flags are tested
        // before it; cancellation wins when both are set.
        if (running->cancelled) {
            answer.error = PlatformError{PlatformError::UrlDomain, PlatformError::UrlCancelled, {}, {}};
        } else if (running->timedOut) {
            answer.error = PlatformError{PlatformError::UrlDomain,
                                         PlatformError::UrlTimedOut,
                                         {},
                                         QStringLiteral("The request timed out.")};
        } else if (status.isValid() && status.toInt() > 0 &&
                   reply->error() != QNetworkReply::RemoteHostClosedError) {
            // An HTTP refusal such as 403 also sets reply->error(), yet it is handed on as an
            // answer with its status and body. A connection closed by the host is taken as an
            // error even when a status came, as the body may be cut short.
            answer.status = status.toInt();
            answer.headers = reply->rawHeaderPairs();
            answer.body = reply->readAll();
        } else {
            answer.error = URLSession::errorForNetworkError(reply->error(), reply->errorString());
        }
        // This runs inside the reply's own signal, so the deletion waits for the event loop; the
        // timer and the request body go with the reply.
        reply->deleteLater();
        complete(id, answer, completion);
    });
    // Started before any byte moves, so a connection that is never made times out too.
    timer->start();
}

void StorageLane::cancelTask(StorageTransfers::TaskId id)
{
    const auto found = m_running.find(id);
    if (found == m_running.end())
        return;
    // A copy of the pointer, since abort() leads to complete(), which erases the entry that was
    // found.
    const auto running = found->second;
    running->cancelled = true;
    if (running->reply)
        running->reply->abort(); // finishes at once, with the cancelled error
}

void StorageLane::complete(StorageTransfers::TaskId id, const StorageTransfers::Answer& answer,
                           const StorageTransfers::Completion& completion)
{
    // The task leaves both lists before the completion runs, so activeCount() called from there no
    // longer counts it. For a PUT whose file did not open there is no entry in m_running, and the
    // erase does nothing.
    m_running.erase(id);
    m_owner.finished(id);
    if (completion)
        completion(answer);
    armIdleEnd();
}
