// kivra-test-prompting-secret-service <prompt answer ms>: a Secret Service
// with no keyring yet, as on a first login. Making the default keyring opens a
// prompt, and the prompt is answered (the keyring made) the given time after it
// was shown, as by a user who takes that long to choose the password; a prompt
// dismissed before that prints "dismissed", an item stored prints "stored"
// and its service attribute. Items are kept in memory, their
// secrets sent in plain (the service offers no encryption). It owns
// "org.freedesktop.secrets" on the session bus named by
// DBUS_SESSION_BUS_ADDRESS, prints "ready" once it does, exits 2 when it
// cannot, and ends when its standard input closes.

#include "support/SecretServiceStandIn.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMap>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {
using Paths = QList<QDBusObjectPath>;
using Attributes = QMap<QString, QString>;

// Defined first because the paths below are built from it, and initialization within a file
// follows the order of definition.
const QString kRoot = QStringLiteral("/org/freedesktop/secrets");
const QString kPrompt = kRoot + QStringLiteral("/prompt/1");
const QString kCollection = kRoot + QStringLiteral("/collection/login");
const QString kSession = kRoot + QStringLiteral("/session/1");
const QString kPromptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");

// One object answers for all the paths, choosing by method name and, where it matters, by path;
// the interface name is not checked. It starts without a collection: CreateCollection only hands
// out a prompt, Prompt starts the timer, and complete() then makes the collection and announces
// it. CreateItem is accepted only from that point on.
class Keyring final : public QDBusVirtualObject
{
public:
    explicit Keyring(int answerMs) : m_answerMs(answerMs)
    {
        m_answer.setSingleShot(true);
        // The timer running out stands for the user having answered the prompt.
        QObject::connect(&m_answer, &QTimer::timeout, this, [this] { complete(false); });
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override
    {
        // Kept because the Completed signal may be sent later from the timer, when there is no
        // message to take the connection from.
        m_bus = bus;
        const QString method = message.member();
        const QString path = message.path();
        if (method == QLatin1String("OpenSession")) {
            // A client that asks for an encrypted session first gets this error and can try again
            // with "plain".
            if (message.arguments().value(0).toString() != QLatin1String("plain"))
                return reply(
                    bus, message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                                                  QStringLiteral("plain only")));
            return reply(bus, message.createReply({QVariant::fromValue(QDBusVariant(QString())),
                                                   QVariant::fromValue(QDBusObjectPath(kSession))}));
        }
        // The path "/" means that no such collection exists. The alias asked for is not looked at.
        if (method == QLatin1String("ReadAlias"))
            return reply(bus, message.createReply(QVariant::fromValue(
                                  QDBusObjectPath(m_made ? kCollection : QStringLiteral("/")))));
        // Nothing is made yet: "/" in place of a collection tells the caller to run the prompt at
        // the second path and wait for its Completed signal.
        if (method == QLatin1String("CreateCollection"))
            return reply(bus, message.createReply({QVariant::fromValue(QDBusObjectPath(QStringLiteral("/"))),
                                                   QVariant::fromValue(QDBusObjectPath(kPrompt))}));
        // The reply goes out at once and Completed follows after m_answerMs. A second Prompt while
        // the timer runs starts the wait anew.
        if (method == QLatin1String("Prompt") && path == kPrompt) {
            m_answer.start(m_answerMs);
            return reply(bus, message.createReply());
        }
        if (method == QLatin1String("Dismiss") && path == kPrompt) {
            // Stopped first, or the timer would later send a second Completed and make the keyring
            // after all.
            m_answer.stop();
            std::printf("dismissed\n");
            std::fflush(stdout);
            complete(true);
            return reply(bus, message.createReply());
        }
        // Echoes the requested paths as unlocked, with "/" to say that no prompt is needed.
        if (method == QLatin1String("Unlock"))
            return reply(bus,
                         message.createReply({message.arguments().value(0),
                                              QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))}));
        if (method == QLatin1String("SearchItems")) {
            const Attributes wanted = qdbus_cast<Attributes>(message.arguments().value(0));
            Paths found;
            for (auto item = m_attributes.cbegin(); item != m_attributes.cend(); ++item) {
                if (item.value() == wanted)
                    found << QDBusObjectPath(item.key());
            }
            // The second list is for locked items, and this service has none.
            return reply(bus,
                         message.createReply({QVariant::fromValue(found), QVariant::fromValue(Paths())}));
        }
        // Before the collection is made, this falls through to the UnknownMethod error at the end.
        if (method == QLatin1String("CreateItem") && path == kCollection && m_made)
            return createItem(bus, message);
        if (method == QLatin1String("GetSecret") && m_secrets.contains(path)) {
            QDBusArgument secret;
            // The order of the fields is the wire format: session, parameters, value, content
            // type. createItem() reads the same four.
            secret.beginStructure();
            secret << QDBusObjectPath(kSession) << QByteArray() << m_secrets.value(path)
                   << QStringLiteral("application/octet-stream");
            secret.endStructure();
            return reply(bus, message.createReply(QVariant::fromValue(secret)));
        }
        return reply(bus, message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                                   method + QStringLiteral(" on ") + path));
    }

private:
    // Stores an item under its attributes and answers with its path. The attributes arrive nested
    // inside the properties map, so they are unpacked by a second cast.
    bool createItem(const QDBusConnection& bus, const QDBusMessage& message)
    {
        const QVariantMap properties = qdbus_cast<QVariantMap>(message.arguments().value(0));
        const Attributes attributes = qdbus_cast<Attributes>(
            properties.value(QStringLiteral("org.freedesktop.Secret.Item.Attributes")));
        QDBusObjectPath session;
        QByteArray parameters;
        QByteArray value;
        QString type;
        // Must be const: that selects the beginStructure() and endStructure() that read, where the
        // others would write.
        const QDBusArgument secret = message.arguments().value(1).value<QDBusArgument>();
        secret.beginStructure();
        secret >> session >> parameters >> value >> type;
        secret.endStructure();
        // An item with equal attributes is overwritten under its old path. Otherwise the next
        // number is used: with two items stored, the new one ends in "/3". Items are not removed,
        // so a number is not given out twice.
        QString item = m_attributes.key(attributes);
        if (item.isEmpty())
            item = kCollection + QStringLiteral("/") + QString::number(m_attributes.size() + 1);
        m_attributes.insert(item, attributes);
        m_secrets.insert(item, value);
        std::printf("stored %s\n", qPrintable(attributes.value(QStringLiteral("service"))));
        std::fflush(stdout);
        return reply(bus, message.createReply({QVariant::fromValue(QDBusObjectPath(item)),
                                               QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))}));
    }

    // Ends the prompt either way. The result is the collection's path when answered, or an empty
    // string when dismissed.
    void complete(bool dismissed)
    {
        // Set before the signal is sent, so a client that reacts with ReadAlias or CreateItem
        // finds the new state.
        m_made = !dismissed;
        QDBusMessage done =
            QDBusMessage::createSignal(kPrompt, kPromptInterface, QStringLiteral("Completed"));
        done << dismissed
             << QVariant::fromValue(QDBusVariant(
                    dismissed ? QVariant(QString()) : QVariant::fromValue(QDBusObjectPath(kCollection))));
        m_bus.send(done);
    }

    static bool reply(const QDBusConnection& bus, const QDBusMessage& answer)
    {
        bus.send(answer);
        return true;
    }

    const int m_answerMs;
    QTimer m_answer;
    // A placeholder until the first message brings the real connection, as QDBusConnection has no
    // default constructor.
    QDBusConnection m_bus{QString()};
    bool m_made = false;
    // Both maps are keyed by item path and filled together in createItem().
    QMap<QString, Attributes> m_attributes;
    QMap<QString, QByteArray> m_secrets;
};
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Qt can read and write these containers in messages only once their types are registered, so
    // this comes before serving.
    qDBusRegisterMetaType<Paths>();
    qDBusRegisterMetaType<Attributes>();
    // A missing or non-numeric argument gives 0, so the prompt is answered on a following turn of
    // the event loop.
    const int answerMs = argc > 1 ? std::atoi(argv[1]) : 0;
    Keyring keyring(answerMs);
    return serveSecretsUntilInputCloses(app, keyring, "kivra-test-prompting-secret-service");
}
