// Whether an HTTP answer came whole, against a server on loopback that writes
// each answer as given and then closes or resets the connection.
#include "platform/ReplyLength.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Answers every request with `answer`; a reset after `resetAfterMs` (or a
// plain close at once, for -1) ends the connection.
class CannedServer : public QTcpServer
{
public:
    CannedServer(QByteArray answer, int resetAfterMs)
        : m_answer(std::move(answer)), m_resetAfterMs(resetAfterMs)
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write(m_answer);
                    socket->flush();
                    if (m_resetAfterMs < 0)
                        socket->disconnectFromHost();
                    else
                        QTimer::singleShot(m_resetAfterMs, socket, [socket] { socket->abort(); });
                });
            }
        });
    }
    QUrl address(int n) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/x%2").arg(serverPort()).arg(n));
    }

private:
    QByteArray m_answer;
    int m_resetAfterMs;
};

struct Outcome
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    bool cutShort = false;
};

Outcome fetch(QNetworkAccessManager& access, const QUrl& url, bool head = false)
{
    const std::unique_ptr<QNetworkReply> reply(head ? access.head(QNetworkRequest(url))
                                                    : access.get(QNetworkRequest(url)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 30000)) << url.toString().toStdString();
    const QByteArray body = reply->readAll();
    return {reply->error(), ReplyLength::isCutShort(*reply, body.size())};
}

QByteArray answer(const QByteArray& status, const QByteArray& headers, const QByteArray& body)
{
    return "HTTP/1.1 " + status + "\r\n" + headers + "\r\n" + body;
}

} // namespace

// Qt often ends a reply whose connection was reset in the middle of its body
// with no error at all: the check is what tells such a reply apart.
TEST(ReplyLengthTest, ABodyCutByTheServerIsNeverTakenForAWholeOne)
{
    QNetworkAccessManager access;
    CannedServer server(
        answer("200 OK", "Content-Type: image/jpeg\r\nContent-Length: 1000\r\n", QByteArray(500, 'x')), 1);
    int withoutError = 0;
    for (int i = 0; i < 20; ++i) {
        const Outcome outcome = fetch(access, server.address(i));
        if (outcome.error == QNetworkReply::NoError) {
            ++withoutError;
            EXPECT_TRUE(outcome.cutShort) << "request " << i;
        }
    }
    RecordProperty("replies_without_error", withoutError);
}

TEST(ReplyLengthTest, WholeAnswersAndAnswersWithoutABodyAreNotCutShort)
{
    struct Case
    {
        const char* name;
        QByteArray answer;
        bool head;
    };
    const Case cases[] = {
        {"a whole body", answer("200 OK", "Content-Length: 5\r\n", "hello"), false},
        {"no length named, the close ends the body", answer("200 OK", "", "hello"), false},
        {"a HEAD answer names the length of a body it does not carry",
         answer("200 OK", "Content-Length: 5000\r\n", ""), true},
        {"204", answer("204 No Content", "Content-Length: 0\r\n", ""), false},
        {"an error status with its page", answer("404 Not Found", "Content-Length: 9\r\n", "not found"),
         false},
    };
    QNetworkAccessManager access;
    int n = 0;
    for (const Case& c : cases) {
        CannedServer server(c.answer, -1);
        const Outcome outcome = fetch(access, server.address(n++), c.head);
        EXPECT_FALSE(outcome.cutShort) << c.name;
    }
}
