/*
 * Reads, saves and removes secrets in the desktop's Secret Service over the session bus. Each
 * public call packs its steps into a lambda, which runWithin() runs against a fresh Request on a
 * detached thread while the caller waits with a time limit. The Request carries what the steps
 * share: the bus, the deadline, the transport session and the first error text. A step returns
 * false or an empty value on failure, and the lambda turns that into a status with the kept text.
 * connect() has to come first, since the other steps use the bus it sets.
 */
#include "platform/SecretServiceKeychain.h"

#include "platform/SecretServicePrompt.h"
#include "platform/SecretServiceSecret.h"
#include "platform/SecretServiceSession.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {
const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kCollectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString kItemInterface = QStringLiteral("org.freedesktop.Secret.Item");
// The schema's name, stored with every item as the attribute "xdg:schema", as
// the items of earlier versions were stored (and are still found by it).
const QString kSchema = QStringLiteral("com.halvex.OrvaneMacOSX.GenericPassword");
const QString kContentType = QStringLiteral("application/octet-stream");

using Status = Keychain::Status;
using Paths = QList<QDBusObjectPath>;

// The service writes "/" where there is no object or no prompt; an empty path, which a failed cast
// gives, counts the same.
bool isNone(const QDBusObjectPath& path)
{
    return path.path().isEmpty() || path.path() == QLatin1String("/");
}

QString timeoutText(int timeoutMs)
{
    return QStringLiteral("The Secret Service did not answer within %1 ms").arg(timeoutMs);
}

QString unansweredPromptText(int timeoutMs)
{
    return QStringLiteral("The Secret Service's prompt was not answered within %1 s").arg(timeoutMs / 1000);
}

QString notFoundText()
{
    return QStringLiteral("No such item in the Secret Service");
}

// Without a session bus address D-Bus would try to start a bus of its own
// ("autolaunch"); with no bus there is no Secret Service to ask.
QString sessionBusAddress()
{
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return address;
    // The usual place of the user's bus, tried when the environment does not name one.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")))
        return QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus");
    return {};
}

// One connection per bus address, kept: the address may change in a process
// (a test's private bus), and a connection whose bus went away is made again.
// Requests on threads of their own make and drop it one at a time: the bus
// library does not take two of them at once for one name.
QDBusConnection busAt(const QString& address)
{
    static std::mutex connecting;
    const std::lock_guard<std::mutex> locker(connecting);
    const QString name = QStringLiteral("kivra-secrets ") + address;
    QDBusConnection bus = QDBusConnection::connectToBus(address, name);
    // connectToBus() hands back the connection already registered under a name, even a dead one,
    // so that has to be dropped before a new one can be made.
    if (!bus.isConnected()) {
        QDBusConnection::disconnectFromBus(name);
        bus = QDBusConnection::connectToBus(address, name);
    }
    return bus;
}

// Asks the caller to wait at least this many milliseconds more.
using WaitLonger = std::function<void(int)>;

// One request to the Secret Service: its steps, each before the request's
// deadline; a prompt waits for the user with a deadline of its own, and the
// steps after it get the request's time again. The first failure's text is kept.
class Request
{
public:
    // The deadline starts here and is shared by the steps, so time that one step uses is lost to
    // the next until a prompt starts it anew.
    Request(int timeoutMs, int promptTimeoutMs, WaitLonger waitLonger)
        : m_timeoutMs(timeoutMs), m_promptTimeoutMs(promptTimeoutMs), m_waitLonger(std::move(waitLonger)),
          m_deadline(timeoutMs)
    {
        SecretServiceSecret::registerTypes();
    }

    const QString& error() const { return m_error; }

    // Until this succeeds m_bus is an unconnected placeholder.
    bool connect()
    {
        const QString address = sessionBusAddress();
        if (address.isEmpty())
            return fail(QStringLiteral("No session bus: the Secret Service is not available"));
        m_bus = busAt(address);
        // (Not the connection's lastError(): the bus's own thread may change it meanwhile.)
        if (!m_bus.isConnected())
            return fail(QStringLiteral("The session bus at %1 cannot be reached").arg(address));
        return true;
    }

    // The unlocked items with these attributes; locked ones are unlocked first.
    std::optional<Paths> unlockedItems(const QMap<QString, QString>& attributes)
    {
        const QDBusMessage found = call(kServicePath, kServiceInterface, QStringLiteral("SearchItems"),
                                        {QVariant::fromValue(attributes)});
        // SearchItems answers with two lists, the unlocked matches and the locked ones.
        if (!isReply(found, 2))
            return std::nullopt;
        Paths unlocked = qdbus_cast<Paths>(found.arguments().at(0));
        const Paths locked = qdbus_cast<Paths>(found.arguments().at(1));
        // unlock() treats an empty outcome as a failure, so it is asked only when something is
        // locked. An empty list returned from here means no match, not an error. A locked match
        // that cannot be opened fails the whole search, even if other matches were already
        // unlocked.
        if (!locked.isEmpty()) {
            const std::optional<Paths> opened = unlock(locked);
            if (!opened)
                return std::nullopt;
            unlocked += *opened;
        }
        return unlocked;
    }

    std::optional<QByteArray> secretOf(const QDBusObjectPath& item)
    {
        const SecretServiceSession* const transport = session();
        if (!transport)
            return std::nullopt;
        const QDBusMessage answer = call(item.path(), kItemInterface, QStringLiteral("GetSecret"),
                                         {QVariant::fromValue(transport->path())});
        if (!isReply(answer, 1))
            return std::nullopt;
        const std::optional<QByteArray> value =
            transport->decode(qdbus_cast<SecretServiceSecret>(answer.arguments().at(0)));
        // The calls above record their own failures; a failed decode has to be recorded here, or
        // the read would end with an empty error text.
        if (!value)
            fail(QStringLiteral("The Secret Service sent a secret that does not decode"));
        return value;
    }

    bool remove(const QDBusObjectPath& item)
    {
        const QDBusMessage answer = call(item.path(), kItemInterface, QStringLiteral("Delete"), {});
        // Delete answers with a prompt path, and the removal counts as done only once that prompt,
        // if there is one, has completed.
        return isReply(answer, 1) && prompt(qdbus_cast<QDBusObjectPath>(answer.arguments().at(0)));
    }

    // The default collection, made when there is none, and unlocked.
    std::optional<QDBusObjectPath> defaultCollection()
    {
        const QDBusMessage alias =
            call(kServicePath, kServiceInterface, QStringLiteral("ReadAlias"), {QStringLiteral("default")});
        if (!isReply(alias, 1))
            return std::nullopt;
        QDBusObjectPath collection = qdbus_cast<QDBusObjectPath>(alias.arguments().at(0));
        // ReadAlias gives "/" when no collection has the alias.
        if (isNone(collection)) {
            // The collection is created under the alias "default", so that the next ReadAlias
            // finds it.
            const QVariantMap properties{
                {kCollectionInterface + QStringLiteral(".Label"), QStringLiteral("Login")}};
            const QDBusMessage made =
                call(kServicePath, kServiceInterface, QStringLiteral("CreateCollection"),
                     {properties, QStringLiteral("default")});
            if (!isReply(made, 2))
                return std::nullopt;
            // The answer holds either the new collection or a prompt. With a prompt the collection
            // is "/" for now, and its real path arrives as the prompt's result.
            collection = qdbus_cast<QDBusObjectPath>(made.arguments().at(0));
            QDBusVariant result;
            if (!prompt(qdbus_cast<QDBusObjectPath>(made.arguments().at(1)), &result))
                return std::nullopt;
            if (isNone(collection))
                collection = qdbus_cast<QDBusObjectPath>(result.variant());
            if (isNone(collection)) {
                fail(QStringLiteral("The Secret Service made no default keyring"));
                return std::nullopt;
            }
        }
        // The lock state is not looked up first: Unlock is asked for a new collection as well as
        // an old one, since an item cannot be created in a locked one.
        if (!unlock({collection}))
            return std::nullopt;
        return collection;
    }

    // Stores the value under the attributes, replacing an item that has them.
    bool store(const QDBusObjectPath& collection, const QMap<QString, QString>& attributes,
               const QString& label, const QByteArray& value)
    {
        const SecretServiceSession* const transport = session();
        if (!transport)
            return false;
        const std::optional<SecretServiceSecret> secret = transport->encode(value, kContentType);
        if (!secret)
            return fail(QStringLiteral("The secret could not be encoded for the Secret Service"));
        const QVariantMap properties{
            {kItemInterface + QStringLiteral(".Label"), label},
            {kItemInterface + QStringLiteral(".Attributes"), QVariant::fromValue(attributes)}};
        // The last argument is CreateItem's replace flag; with false, a second save would add
        // another item with the same attributes.
        const QDBusMessage made = call(collection.path(), kCollectionInterface, QStringLiteral("CreateItem"),
                                       {properties, QVariant::fromValue(*secret), true});
        // The new item's path, argument 0, is not needed; success depends on the prompt at
        // argument 1.
        return isReply(made, 2) && prompt(qdbus_cast<QDBusObjectPath>(made.arguments().at(1)));
    }

private:
    // The session secrets cross the bus in, opened when a secret first has to
    // (searching and deleting need none); null after a failure.
    const SecretServiceSession* session()
    {
        // One session serves the whole request. The pointer goes into m_session, so it is valid
        // only as long as the request is.
        if (m_session)
            return &*m_session;
        QString text;
        QString name;
        std::optional<SecretServiceSession> opened =
            SecretServiceSession::open(m_bus, m_deadline, &text, &name);
        if (!opened) {
            // Passing the error's name along lets failWith() recognise a bus timeout.
            failWith(name, text);
            return nullptr;
        }
        return &m_session.emplace(std::move(*opened));
    }

    // Joins the paths that opened at once with those a prompt opened: if A needs no password and B
    // does, A comes in the reply and B in the prompt's result. Without a prompt the result is
    // empty and adds nothing. Callers never get an empty list, because that is reported as a
    // failure.
    std::optional<Paths> unlock(const Paths& paths)
    {
        const QDBusMessage answer =
            call(kServicePath, kServiceInterface, QStringLiteral("Unlock"), {QVariant::fromValue(paths)});
        if (!isReply(answer, 2))
            return std::nullopt;
        Paths unlocked = qdbus_cast<Paths>(answer.arguments().at(0));
        QDBusVariant result;
        if (!prompt(qdbus_cast<QDBusObjectPath>(answer.arguments().at(1)), &result))
            return std::nullopt;
        unlocked += qdbus_cast<Paths>(result.variant());
        if (unlocked.isEmpty()) {
            fail(QStringLiteral("The keyring stayed locked"));
            return std::nullopt;
        }
        return unlocked;
    }

    // Steps that may need the user end here. Gives true at once when there is no prompt, leaving
    // the result untouched; otherwise blocks until the prompt is completed, dismissed, failed or
    // out of time.
    bool prompt(const QDBusObjectPath& path, QDBusVariant* result = nullptr)
    {
        QDBusVariant ignored;
        QString text;
        // "/" is no prompt: nothing to wait for, and no longer wait for the caller.
        if (isNone(path))
            return true;
        // A prompt is someone reading it and choosing or typing a password.
        m_waitLonger(m_promptTimeoutMs + m_timeoutMs);
        // The prompt runs against this deadline and not m_deadline, which may well pass while the
        // user is typing.
        const QDeadlineTimer answered(m_promptTimeoutMs);
        const SecretServicePrompt::Outcome outcome =
            SecretServicePrompt::run(m_bus, path, answered, result ? result : &ignored, &text);
        // Time spent at the prompt must not count against the calls that follow, or a slow typist
        // would make them time out.
        m_deadline = QDeadlineTimer(m_timeoutMs);
        // Matters when the prompt used up nearly all its time: the caller then still waits long
        // enough for the remaining steps.
        m_waitLonger(m_timeoutMs);
        switch (outcome) {
        case SecretServicePrompt::Outcome::Completed:
            return true;
        case SecretServicePrompt::Outcome::Dismissed:
            return fail(QStringLiteral("The Secret Service's prompt was dismissed"));
        case SecretServicePrompt::Outcome::TimedOut:
            return fail(unansweredPromptText(m_promptTimeoutMs));
        case SecretServicePrompt::Outcome::Failed:
            break;
        }
        return fail(text.isEmpty() ? QStringLiteral("The Secret Service's prompt failed") : text);
    }

    QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
        message.setArguments(arguments);
        // remainingTime() is 0 once the deadline has passed; the call then gets 1 ms, so it ends
        // almost at once and is reported as a timeout.
        return m_bus.call(message, QDBus::Block, int(qMax<qint64>(1, m_deadline.remainingTime())));
    }

    // Has to pass before arguments are read by index, as it is what guarantees their number. It
    // does not check their types.
    bool isReply(const QDBusMessage& answer, int arguments)
    {
        if (answer.type() == QDBusMessage::ReplyMessage && answer.arguments().size() == arguments)
            return true;
        if (answer.type() == QDBusMessage::ReplyMessage)
            return fail(QStringLiteral("The Secret Service gave an answer of the wrong form"));
        return failWith(answer.errorName(), answer.errorMessage());
    }

    bool failWith(const QString& name, const QString& text)
    {
        // Once the deadline has passed, any error is reported as a timeout, whatever its own text
        // says.
        if (m_deadline.hasExpired() || name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
            name == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
            return fail(timeoutText(m_timeoutMs));
        return fail(text.isEmpty() ? QStringLiteral("The Secret Service refused the request") : text);
    }

    // Returns false so that a step can record its failure and return in one statement. Later texts
    // are ignored, since a later failure may only follow from the first.
    bool fail(const QString& text)
    {
        if (m_error.isEmpty())
            m_error = text;
        return false;
    }

    const int m_timeoutMs;
    const int m_promptTimeoutMs;
    const WaitLonger m_waitLonger;
    QDeadlineTimer m_deadline;
    // QDBusConnection has no default constructor, so an unnamed, unconnected one stands here until
    // connect().
    QDBusConnection m_bus{QString()};
    std::optional<SecretServiceSession> m_session;
    QString m_error;
};

// These three attributes identify an item. Saving and searching must build them alike, or a saved
// item is not found again.
QMap<QString, QString> attributesFor(const QString& service, const QString& account)
{
    return {{QStringLiteral("xdg:schema"), kSchema},
            {QStringLiteral("service"), service},
            {QStringLiteral("account"), account}};
}

// Runs the steps of one request on a thread of its own and waits for them at
// most timeoutMs, or longer when the request asks (while a prompt waits for the
// user). Every step of the request has a deadline, so a request the caller gave
// up on ends, unobserved, soon after.
template <typename R>
R runWithin(int timeoutMs, int promptTimeoutMs, std::function<R(Request&)> steps, R onTimeout)
{
    using Clock = std::chrono::steady_clock;
    // Shared by the caller and the detached thread, so that whichever finishes last frees it. The
    // lock guards the result and the time limit, and the condition is signalled when either
    // changes.
    struct Pending
    {
        std::mutex lock;
        std::condition_variable changed;
        std::optional<R> result;
        Clock::time_point until;
    };
    const auto pending = std::make_shared<Pending>();
    pending->until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    WaitLonger waitLonger = [pending](int ms) {
        {
            std::lock_guard<std::mutex> locker(pending->lock);
            // The limit only moves later. With 5 s for requests and 60 s for prompts, a prompt at
            // the start sets it to 65 s; if the user answers after 10 s, the request for 5 s more
            // would give 15 s, and 65 s stands.
            pending->until = std::max(pending->until, Clock::now() + std::chrono::milliseconds(ms));
        }
        pending->changed.notify_all();
    };
    // The thread gets its own copies and touches nothing on the caller's stack, which may be gone
    // by the time it finishes.
    std::thread([pending, timeoutMs, promptTimeoutMs, steps = std::move(steps),
                 waitLonger = std::move(waitLonger)] {
        Request request(timeoutMs, promptTimeoutMs, waitLonger);
        // Runs without the lock, so that waitLonger() can take it and the caller can give up
        // meanwhile.
        R result = steps(request);
        {
            std::lock_guard<std::mutex> locker(pending->lock);
            pending->result = std::move(result);
        }
        pending->changed.notify_all();
    }).detach();

    std::unique_lock<std::mutex> locker(pending->lock);
    // The wait may also end because the limit moved, or for no reason, so both conditions are
    // checked again on each turn. A result that has arrived wins over a limit that has passed.
    while (!pending->result) {
        // Giving up does not cancel the thread: a save or removal reported as timed out may still
        // take effect afterwards.
        if (Clock::now() >= pending->until)
            return onTimeout;
        pending->changed.wait_until(locker, pending->until);
    }
    return *pending->result;
}
} // namespace

SecretServiceKeychain::SecretServiceKeychain(int timeoutMs, int promptTimeoutMs)
    : m_timeoutMs(timeoutMs), m_promptTimeoutMs(promptTimeoutMs)
{
}

Keychain::ReadResult SecretServiceKeychain::read(const QString& service, const QString& account)
{
    // Captures copies and not `this`, because the lambda may outlive both the call and the
    // keychain object.
    const auto lookup = [service, account](Request& request) -> ReadResult {
        if (!request.connect())
            return {Status::Error, {}, request.error()};
        const std::optional<Paths> items = request.unlockedItems(attributesFor(service, account));
        if (!items)
            return {Status::Error, {}, request.error()};
        // Reached only after a search that worked, so callers can tell a missing item from a
        // service that could not be asked.
        if (items->isEmpty())
            return {Status::NotFound, {}, notFoundText()};
        // If several items match, the first is read; those found unlocked come before those that
        // had to be opened.
        const std::optional<QByteArray> value = request.secretOf(items->first());
        if (!value)
            return {Status::Error, {}, request.error()};
        return {Status::Ok, *value, {}};
    };
    return runWithin<ReadResult>(m_timeoutMs, m_promptTimeoutMs, lookup,
                                 {Status::Error, {}, timeoutText(m_timeoutMs)});
}

Keychain::Result SecretServiceKeychain::remove(const QString& service, const QString& account)
{
    const auto clear = [service, account](Request& request) -> Result {
        if (!request.connect())
            return {Status::Error, request.error()};
        const std::optional<Paths> items = request.unlockedItems(attributesFor(service, account));
        if (!items)
            return {Status::Error, request.error()};
        if (items->isEmpty())
            return {Status::NotFound, notFoundText()};
        // Each match is removed, so that no duplicate turns up in a later read. The first failure
        // ends the loop, with the items before it already deleted.
        for (const QDBusObjectPath& item : *items) {
            if (!request.remove(item))
                return {Status::Error, request.error()};
        }
        return {Status::Ok, {}};
    };
    return runWithin<Result>(m_timeoutMs, m_promptTimeoutMs, clear,
                             {Status::Error, timeoutText(m_timeoutMs)});
}

Keychain::Result SecretServiceKeychain::save(const QByteArray& data, const QString& service,
                                             const QString& account)
{
    const auto store = [data, service, account](Request& request) -> Result {
        if (!request.connect())
            return {Status::Error, request.error()};
        // Settled before the secret is encoded, as this may create or unlock the keyring and so
        // prompt the user.
        const std::optional<QDBusObjectPath> collection = request.defaultCollection();
        if (!collection)
            return {Status::Error, request.error()};
        // The label is for people; searches go by the attributes. Both values go in with one arg()
        // call, so a "%2" inside the service name is left as it is.
        const QString label = QStringLiteral("%1 (%2)").arg(service, account);
        if (!request.store(*collection, attributesFor(service, account), label, data))
            return {Status::Error, request.error()};
        return {Status::Ok, {}};
    };
    return runWithin<Result>(m_timeoutMs, m_promptTimeoutMs, store,
                             {Status::Error, timeoutText(m_timeoutMs)});
}
