// Reachability from NetworkManager's properties and signals, on a bus of the
// test's own where a stand-in owns NetworkManager's name (no NetworkManager
// runs here): what it answers and announces is what NetworkManager's D-Bus
// interface gives.
#include "platform/NetworkManagerReachability.h"
#include "support/PrivateSessionBus.h"
#include "support/ReachabilityWait.h"
#include "support/TestEnvironment.h"

#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
using Reachability = NetworkReachability::Reachability;

// Used both to register the object and to address the hand-made signals, so that the two agree.
const QString Path = QStringLiteral("/org/freedesktop/NetworkManager");

// NetworkManager's State, Connectivity and PrimaryConnectionType, with its
// StateChanged signal and the standard PropertiesChanged.
class NetworkManagerStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
    Q_PROPERTY(uint State READ state)
    Q_PROPERTY(uint Connectivity READ connectivity)
    Q_PROPERTY(QString PrimaryConnectionType READ primaryConnectionType)
public:
    // Only stores the connection; nothing is visible on the bus until start().
    explicit NetworkManagerStandIn(const QDBusConnection& bus) : m_bus(bus) {}

    // Can be called again after leave(). The object is registered once and stays so, because
    // registering at an occupied path fails; a second call therefore only takes the name back. The
    // object comes before the name, so a client that sees the name appear can read the properties
    // straight away.
    bool start()
    {
        m_registered = m_registered || m_bus.registerObject(Path, this,
                                                            QDBusConnection::ExportAllProperties |
                                                                QDBusConnection::ExportAllSignals);
        return m_registered && m_bus.registerService(NetworkManagerReachability::Service);
    }
    // Gives up the name alone. The object stays registered and the values are kept.
    bool leave() { return m_bus.unregisterService(NetworkManagerReachability::Service); }

    uint state() const { return m_state; }
    uint connectivity() const { return m_connectivity; }
    QString primaryConnectionType() const { return m_primaryType; }

    // As NetworkManager does: StateChanged, then PropertiesChanged.
    void changeState(uint state)
    {
        // Stored before either signal goes out, so a client that answers a signal by reading the
        // property gets the new value.
        m_state = state;
        emit StateChanged(state);
        announce({{QStringLiteral("State"), state}});
    }
    // Only PropertiesChanged.
    void change(uint connectivity, const QString& primaryType)
    {
        m_connectivity = connectivity;
        m_primaryType = primaryType;
        announce({{QStringLiteral("Connectivity"), connectivity},
                  {QStringLiteral("PrimaryConnectionType"), primaryType}});
    }
    // Sends no signal, so a client learns these values only by reading the properties, as when it
    // is created or when the name returns.
    void setInitial(uint state, uint connectivity, const QString& primaryType)
    {
        m_state = state;
        m_connectivity = connectivity;
        m_primaryType = primaryType;
    }

signals:
    void StateChanged(uint state);

private:
    void announce(const QVariantMap& changed)
    {
        // Built by hand because Qt does not send PropertiesChanged for exported properties. The
        // arguments follow the standard signature: interface name, changed values, then the names
        // of invalidated properties, here none.
        QDBusMessage signal = QDBusMessage::createSignal(
            Path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
        signal << QStringLiteral("org.freedesktop.NetworkManager") << changed << QStringList();
        m_bus.send(signal);
    }

    QDBusConnection m_bus;
    bool m_registered = false;
    // With these defaults a client settles on Online and not ethernet, which the tests that skip
    // setInitial() rely on.
    uint m_state = 70;
    uint m_connectivity = 4;
    QString m_primaryType = QStringLiteral("802-11-wireless");
};
} // namespace

class NetworkManagerReachabilityTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        ASSERT_TRUE(bus.start()) << bus.errorString().toStdString();
        standIn = std::make_unique<NetworkManagerStandIn>(bus.connect(QStringLiteral("network-manager")));
    }
    void TearDown() override
    {
        reachability.reset();
        standIn.reset();
        KivraTest::TearDown();
    }

    QDBusConnection client() { return bus.connect(QStringLiteral("client")); }

    PrivateSessionBus bus;
    std::unique_ptr<NetworkManagerStandIn> standIn;
    std::unique_ptr<NetworkManagerReachability> reachability;
};

TEST_F(NetworkManagerReachabilityTest, TheStateAtTheStartIsReadFromItsProperties)
{
    struct Case
    {
        uint state;
        uint connectivity;
        const char* primaryType;
        Reachability expected;
        bool ethernet;
    };
    // State and connectivity decide together: at state 70, connectivity 4 gives Online while 2 and
    // 3 give Site. State 60 with 3 is Site too, 50 is Local, and 30 and below are Disconnected.
    // The ethernet flag follows the connection type alone, as the two rows with 70 and 3 or 2 show
    // by sharing Site but not the flag.
    const std::vector<Case> cases = {
        {70, 4, "802-3-ethernet", Reachability::Online, true},
        {70, 2, "802-11-wireless", Reachability::Site, false},
        {70, 3, "802-3-ethernet", Reachability::Site, true},
        {60, 3, "802-11-wireless", Reachability::Site, false},
        {50, 1, "802-3-ethernet", Reachability::Local, true},
        {30, 1, "", Reachability::Disconnected, false},
        {20, 1, "", Reachability::Disconnected, false},
        {10, 1, "", Reachability::Disconnected, false},
    };
    ASSERT_TRUE(standIn->start());
    const QDBusConnection connection = client();
    ASSERT_TRUE(NetworkManagerReachability::isRunning(connection, 5000));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << ", connectivity " << c.connectivity);
        // Set before the client exists, so the values can reach it only through its initial read.
        standIn->setInitial(c.state, c.connectivity, QString::fromLatin1(c.primaryType));
        const NetworkManagerReachability seen(connection);
        // The constructor does not wait for the answer: until the reply is handled the result is
        // Unknown, which is why the next check has to wait.
        EXPECT_EQ(seen.reachability(), Reachability::Unknown);
        ASSERT_EQ(settledReachability(seen, c.expected), c.expected);
        EXPECT_EQ(seen.isEthernet(), c.ethernet);
    }
}

TEST_F(NetworkManagerReachabilityTest, ItsSignalsAreFollowed)
{
    ASSERT_TRUE(standIn->start());
    reachability = std::make_unique<NetworkManagerReachability>(client());
    ASSERT_EQ(settledReachability(*reachability, Reachability::Online), Reachability::Online);
    EXPECT_FALSE(reachability->isEthernet());
    // Attached after the first reading has settled, so the step from Unknown to Online is not
    // counted below.
    QSignalSpy changes(reachability.get(), &NetworkReachability::reachabilityChanged);

    // Connectivity is still 4 here, so the state alone takes the client offline.
    standIn->changeState(20);
    ASSERT_EQ(settledReachability(*reachability, Reachability::Disconnected), Reachability::Disconnected);
    standIn->changeState(40); // connecting
    ASSERT_EQ(settledReachability(*reachability, Reachability::Unknown), Reachability::Unknown);
    standIn->changeState(70);
    ASSERT_EQ(settledReachability(*reachability, Reachability::Online), Reachability::Online);
    // The state stays 70 and StateChanged is not sent, so the client has to pick up both values
    // from PropertiesChanged.
    standIn->change(2, QStringLiteral("802-3-ethernet"));
    ASSERT_EQ(settledReachability(*reachability, Reachability::Site), Reachability::Site);
    EXPECT_TRUE(reachability->isEthernet());

    // Each change announced once, though both signals carried the state.
    const QList<Reachability> announced = {Reachability::Disconnected, Reachability::Unknown,
                                           Reachability::Online, Reachability::Site};
    // Three state changes send two signals each and the last change sends one, seven in all, for
    // four announcements. Asserting the count first also keeps the indexing below within range.
    ASSERT_EQ(changes.count(), announced.size());
    for (int i = 0; i < announced.size(); ++i)
        EXPECT_EQ(changes.at(i).first().value<Reachability>(), announced.at(i));
}

TEST_F(NetworkManagerReachabilityTest, WhileItIsGoneFromTheBusReachabilityIsUnknown)
{
    const QDBusConnection connection = client();
    EXPECT_FALSE(NetworkManagerReachability::isRunning(connection, 5000));
    ASSERT_TRUE(standIn->start());
    reachability = std::make_unique<NetworkManagerReachability>(connection);
    ASSERT_EQ(settledReachability(*reachability, Reachability::Online), Reachability::Online);

    // No property changes and no state signal is sent: losing the name's owner is enough to drop
    // the Online reading.
    ASSERT_TRUE(standIn->leave());
    ASSERT_EQ(settledReachability(*reachability, Reachability::Unknown), Reachability::Unknown);
    EXPECT_FALSE(NetworkManagerReachability::isRunning(connection, 5000));

    // Back, disconnected: read again.
    standIn->setInitial(20, 1, QString());
    // Only the name is taken again and no state is announced, so reaching Disconnected shows that
    // the client read the properties anew instead of returning to its earlier Online.
    ASSERT_TRUE(standIn->start());
    ASSERT_EQ(settledReachability(*reachability, Reachability::Disconnected), Reachability::Disconnected);
}

#include "NetworkManagerReachabilityTest.moc"
