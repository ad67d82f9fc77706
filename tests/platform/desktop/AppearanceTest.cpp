/*
 * Checks that dark mode follows the colour scheme of the desktop's settings portal, both in the
 * first answer and in later changes. A private session bus carries two connections: the test
 * portal answers on one from its own thread, and the Appearance under test asks on the other.
 * Changes are sent as hand-made signals from the portal's connection and watched with a signal
 * spy. A test that needs a portal has to call servePortal before it creates an Appearance, whose
 * first answer is read over the bus and then kept.
 */
#include "platform/desktop/Appearance.h"
#include "support/PrivateSessionBus.h"

#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");

// The desktop's settings portal, as far as the colour scheme goes. It serves
// from a thread of its own, so a blocking call from the test's thread is
// answered. An "old" portal knows Read only, and wraps the value twice.
class TestSettingsPortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // The switch and the counters are atomic because the test's thread uses them while the
    // portal's thread serves calls.
    std::atomic<bool> hasReadOne{true};
    std::atomic<int> readOneCalls{0};
    std::atomic<int> readCalls{0};
    // A plain QVariant, so once the portal serves it is changed only in the portal's own thread.
    // An invalid value makes the portal answer that there is no such key.
    QVariant colorScheme = QVariant::fromValue(0u); // set before serving

signals:
    void SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

public slots:
    // After sendErrorReply Qt ignores what the slot returns, so the empty value never reaches the
    // caller, here or in answer().
    QDBusVariant ReadOne(const QString& nameSpace, const QString& key)
    {
        ++readOneCalls;
        if (!hasReadOne) {
            sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method"));
            return {};
        }
        return answer(nameSpace, key);
    }
    // The value 1u leaves here as a variant that holds a variant that holds 1u, so the reader has
    // to unwrap it once more than the answer of ReadOne.
    QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        ++readCalls;
        return QDBusVariant(QVariant::fromValue(answer(nameSpace, key)));
    }

private:
    QDBusVariant answer(const QString& nameSpace, const QString& key)
    {
        if (nameSpace != "org.freedesktop.appearance" || key != "color-scheme" || !colorScheme.isValid()) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("not found"));
            return {};
        }
        return QDBusVariant(colorScheme);
    }
};

class AppearanceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.start()) << bus.errorString().toStdString();
        portalBus = bus.connect(QStringLiteral("portal"));
        client = bus.connect(QStringLiteral("client"));
        ASSERT_TRUE(portalBus.isConnected() && client.isConnected());
    }
    // The thread has to end before the members are destroyed: the portal is declared last and so
    // goes first, and must not be serving a call by then. If no portal was served, both calls
    // return at once.
    void TearDown() override
    {
        portalThread.quit();
        portalThread.wait(5000);
    }

    // Call it once per test, since an object can only be moved from the thread it lives in. The
    // object is registered before the name, so whoever sees the name on the bus finds the object
    // behind it.
    void servePortal()
    {
        portal.moveToThread(&portalThread);
        portalThread.start();
        ASSERT_TRUE(portalBus.registerObject(
            kPortalPath, &portal, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(portalBus.registerService(kPortalService));
    }

    // Goes out on the connection that owns the portal's name, so the bus shows the portal as its
    // sender.
    void emitSettingChanged(const QString& nameSpace, const QString& key, const QVariant& value)
    {
        QDBusMessage signal =
            QDBusMessage::createSignal(kPortalPath, kSettings, QStringLiteral("SettingChanged"));
        // The inner QDBusVariant makes the third argument a D-Bus variant, as SettingChanged
        // declares it. Without it the bare number would be sent and the signature would differ.
        signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
        ASSERT_TRUE(portalBus.send(signal));
    }

    PrivateSessionBus bus;
    // QDBusConnection has no default constructor. These two are placeholders until SetUp assigns
    // the real connections.
    QDBusConnection portalBus{QString()};
    QDBusConnection client{QString()};
    QThread portalThread;
    TestSettingsPortal portal;
};

TEST_F(AppearanceTest, FollowsThePortalsColourScheme)
{
    servePortal();
    Appearance appearance(client);
    EXPECT_FALSE(appearance.isDarkMode());
    EXPECT_EQ(portal.readOneCalls, 1);

    // The bus learns who owns the portal's name in the background: until then
    // a signal may pass unheard, so the first change is sent until it is heard.
    QSignalSpy changes(&appearance, &Appearance::darkModeChanged);
    // At most 50 rounds of 100 ms, so about five seconds before the test gives up.
    for (int attempt = 0; attempt < 50 && changes.isEmpty(); ++attempt) {
        emitSettingChanged("org.freedesktop.appearance", "color-scheme", 1u);
        changes.wait(100);
    }
    ASSERT_FALSE(changes.isEmpty());
    EXPECT_TRUE(changes.takeFirst().at(0).toBool());
    EXPECT_TRUE(appearance.isDarkMode());

    // Other settings pass by; light (2) turns dark mode off again.
    emitSettingChanged("org.freedesktop.appearance", "accent-color", 1u);
    emitSettingChanged("org.gnome.desktop.interface", "color-scheme", 1u);
    // Sent last on the same connection, and messages of one sender arrive in order. Once this
    // change is heard, the two before it have been dealt with.
    emitSettingChanged("org.freedesktop.appearance", "color-scheme", 2u);
    ASSERT_TRUE(changes.wait(5000));
    // One entry only: neither the foreign settings nor a repeated 1u from the loop above counted
    // as a change.
    ASSERT_EQ(changes.size(), 1);
    EXPECT_FALSE(changes.takeFirst().at(0).toBool());
    EXPECT_FALSE(appearance.isDarkMode());

    // The answer is kept: asking again does not go to the bus.
    EXPECT_EQ(portal.readOneCalls, 1);
}

TEST_F(AppearanceTest, FirstAnswerFromReadOneOrTheOlderRead)
{
    // Only the unsigned number 1 means dark. Other numbers, a value of the wrong type and a
    // missing key all give light, and the last two rows go through the older Read.
    const struct
    {
        const char* name;
        bool hasReadOne;
        QVariant value;
        bool dark;
    } rows[] = {
        {"dark", true, QVariant::fromValue(1u), true},
        {"no preference", true, QVariant::fromValue(0u), false},
        {"light", true, QVariant::fromValue(2u), false},
        {"a text", true, QVariant(QStringLiteral("dark")), false},
        {"no such key", true, QVariant(), false},
        {"dark, older portal", false, QVariant::fromValue(1u), true},
        {"light, older portal", false, QVariant::fromValue(2u), false},
    };
    servePortal();
    for (const auto& row : rows) {
        portal.hasReadOne = row.hasReadOne;
        // Runs in the portal's thread and waits for it, so the value is in place before the next
        // Appearance asks. From the portal's own thread this would deadlock.
        QMetaObject::invokeMethod(
            &portal, [this, value = row.value] { portal.colorScheme = value; }, Qt::BlockingQueuedConnection);
        // A new object for each row, because one that has its answer does not ask again.
        Appearance appearance(client);
        EXPECT_EQ(appearance.isDarkMode(), row.dark) << row.name;
    }
    // Shows that the rows of the older portal were really answered by Read.
    EXPECT_GT(portal.readCalls, 0);
}

TEST_F(AppearanceTest, WithoutAPortalItIsLightAtOnce)
{
    QElapsedTimer clock;
    clock.start();
    Appearance appearance(client);
    EXPECT_FALSE(appearance.isDarkMode());
    // Leaves room for two reads that both run into their time limit, plus 200 ms for the machine.
    EXPECT_LE(clock.elapsed(), Appearance::ReadTimeoutMs * 2 + 200);

    // No connection was ever made under this name, so the object gets one that is not connected.
    Appearance disconnected{QDBusConnection(QStringLiteral("no such connection"))};
    EXPECT_FALSE(disconnected.isDarkMode());
}

} // namespace

#include "AppearanceTest.moc"
