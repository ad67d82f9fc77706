#include "platform/SingleInstance.h"

#include "platform/Log.h"
#include "platform/StandardFolders.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {
// A message is a 32-bit length followed by a QDataStream of the argument list;
// the listener answers with one byte once it has taken the arguments.
constexpr quint32 MaximumMessageSize = 1024 * 1024;
constexpr char Acknowledgement = '\x06';
// A connection that sends no complete message in this time is dropped.
constexpr int ConnectionTimeoutMs = 5000;
// How soon a start whose arguments a quitting process refused asks again.
constexpr int RetryIntervalMs = 100;

QByteArray encode(const QStringList& args)
{
    QByteArray payload;
    {
        QDataStream stream(&payload, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_6_4);
        stream << args;
    }
    QByteArray message;
    QDataStream header(&message, QIODevice::WriteOnly);
    header.setVersion(QDataStream::Qt_6_4);
    header << quint32(payload.size());
    message.append(payload);
    return message;
}
} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance()
{
    if (!m_thread)
        return;
    QMetaObject::invokeMethod(
        m_server,
        [server = m_server] {
            server->close();
            delete server; // with its connections
        },
        Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

QString SingleInstance::socketFolder()
{
    const QString runtime = StandardFolders::runtimeDir();
    if (runtime.isEmpty())
        return {};
    const QString folder = runtime + QStringLiteral("/kivra");
    if (!StandardFolders::makePrivateFolder(folder))
        return {};
    return folder;
}

QString SingleInstance::socketPath()
{
    const QString folder = socketFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/instance");
}

bool SingleInstance::isListening() const
{
    return m_listening;
}

bool SingleInstance::listen()
{
    if (isListening())
        return true;
    const QString path = socketPath();
    if (path.isEmpty()) {
        m_error = QStringLiteral("no private runtime folder");
        Log::error(QStringLiteral("[instance] Cannot listen: %1").arg(m_error));
        return false;
    }
    if (!m_thread) {
        m_thread = std::make_unique<QThread>();
        m_thread->setObjectName(QStringLiteral("single-instance"));
        m_server = new QLocalServer;
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        m_server->moveToThread(m_thread.get());
        connect(m_server, &QLocalServer::newConnection, m_server, [this] { acceptConnections(); });
        m_thread->start();
    }
    // With access options the server binds a fresh socket and renames it over
    // the path, which would silently take the place of a running instance; so
    // ask first whether one answers there. A connection on a local socket is
    // made or refused at once; the wait only bounds a stuck listener.
    {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(500)) {
            probe.abort();
            m_error = QStringLiteral("another instance is listening");
            return false;
        }
    }
    // What is left there belongs to a process that ended.
    QLocalServer::removeServer(path);
    bool listening = false;
    QMetaObject::invokeMethod(
        m_server,
        [this, path, &listening] {
            listening = m_server->listen(path);
            if (!listening)
                m_error = m_server->errorString();
        },
        Qt::BlockingQueuedConnection);
    m_listening = listening;
    if (listening)
        return true;
    Log::error(QStringLiteral("[instance] Cannot listen on %1: %2").arg(path, m_error));
    return false;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* const socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(ConnectionTimeoutMs, socket, [socket] { socket->abort(); });
        readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket* socket)
{
    if (socket->property("kivraDone").toBool())
        return;
    if (socket->bytesAvailable() < qint64(sizeof(quint32)))
        return;
    QDataStream header(socket->peek(sizeof(quint32)));
    header.setVersion(QDataStream::Qt_6_4);
    quint32 size = 0;
    header >> size;
    if (size > MaximumMessageSize) {
        Log::warning(QStringLiteral("[instance] Dropped a message of %1 bytes.").arg(size));
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < qint64(sizeof(quint32)) + size)
        return;
    socket->skip(sizeof(quint32));
    QDataStream stream(socket->read(size));
    stream.setVersion(QDataStream::Qt_6_4);
    QStringList args;
    stream >> args;
    if (stream.status() != QDataStream::Ok) {
        Log::warning(QStringLiteral("[instance] Dropped a malformed message."));
        socket->abort();
        return;
    }
    socket->setProperty("kivraDone", true);
    if (m_refusing) {
        Log::info(QStringLiteral("[instance] a later start's arguments were refused: quitting"));
        emit handOverRefused();
        socket->abort();
        return;
    }
    Log::info(QStringLiteral("[instance] a later start handed over %1 argument(s)").arg(args.size()));
    // Taken once emitted: receivers on other threads get them queued.
    emit argumentsReceived(args);
    socket->write(QByteArray(1, Acknowledgement));
    socket->flush();
}

void SingleInstance::refuseHandOvers()
{
    m_refusing = true;
}

bool SingleInstance::sendToRunningInstance(const QStringList& args, int timeoutMs)
{
    return handOver(args, timeoutMs) == HandOver::Delivered;
}

SingleInstance::HandOver SingleInstance::handOver(const QStringList& args, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    const QString path = socketPath();
    if (path.isEmpty())
        return HandOver::NoInstance;
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(path);
        // A local connection is made or refused at once: refused means nobody
        // listens (a socket left by a process that ended).
        if (!socket.waitForConnected(int(deadline.remainingTime())))
            return socket.error() == QLocalSocket::SocketTimeoutError ? HandOver::NoAnswer
                                                                      : HandOver::NoInstance;
        socket.write(encode(args));
        while (socket.bytesToWrite() > 0 && !deadline.hasExpired() &&
               socket.waitForBytesWritten(int(deadline.remainingTime()))) {
        }
        while (socket.bytesAvailable() < 1 && socket.state() == QLocalSocket::ConnectedState &&
               !deadline.hasExpired() && socket.waitForReadyRead(int(deadline.remainingTime()))) {
        }
        char answer = 0;
        if (socket.bytesAvailable() > 0)
            return socket.getChar(&answer) && answer == Acknowledgement ? HandOver::Delivered
                                                                        : HandOver::NoAnswer;
        // Closed unanswered: the instance is quitting. Once it has gone, this
        // start takes its place.
        if (socket.state() == QLocalSocket::ConnectedState || deadline.hasExpired())
            return HandOver::NoAnswer;
        QThread::msleep(std::min<qint64>(RetryIntervalMs, deadline.remainingTime()));
    }
}
