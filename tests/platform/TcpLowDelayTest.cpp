// Nagle's algorithm turned off on the process's connections to one port only,
// against two servers on loopback.
#include "platform/TcpLowDelay.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

int noDelayOf(const QTcpSocket& socket)
{
    int value = -1;
    socklen_t length = sizeof value;
    getsockopt(int(socket.socketDescriptor()), IPPROTO_TCP, TCP_NODELAY, &value, &length);
    return value;
}

} // namespace

TEST(TcpLowDelayTest, TurnsNagleOffOnTheConnectionsToThePortOnly)
{
    QTcpServer storage;
    QTcpServer other;
    ASSERT_TRUE(storage.listen(QHostAddress::LocalHost));
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost));
    QTcpSocket first;
    QTcpSocket second;
    QTcpSocket elsewhere;
    first.connectToHost(QHostAddress::LocalHost, storage.serverPort());
    second.connectToHost(QHostAddress::LocalHost, storage.serverPort());
    elsewhere.connectToHost(QHostAddress::LocalHost, other.serverPort());
    ASSERT_TRUE(first.waitForConnected(5000));
    ASSERT_TRUE(second.waitForConnected(5000));
    ASSERT_TRUE(elsewhere.waitForConnected(5000));
    ASSERT_EQ(noDelayOf(first), 0);

    EXPECT_EQ(TcpLowDelay::applyToConnectionsTo(storage.serverPort()), 2);
    EXPECT_EQ(noDelayOf(first), 1);
    EXPECT_EQ(noDelayOf(second), 1);
    EXPECT_EQ(noDelayOf(elsewhere), 0);
    // The listening sockets have no peer; connections already marked count
    // no more.
    EXPECT_EQ(TcpLowDelay::applyToConnectionsTo(storage.serverPort()), 0);
}
