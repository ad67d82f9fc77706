// libsecret's GLib headers come before Qt's: GIO names a struct member "signals",
// which Qt defines as a macro.
#include <libsecret/secret.h>

#include "platform/SecretServiceKeychain.h"

#include <QFileInfo>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {
const SecretSchema* genericPasswordSchema()
{
    static const SecretSchema schema = [] {
        SecretSchema made{};
        made.name = "com.halvex.OrvaneMacOSX.GenericPassword";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return &schema;
}

struct GErrorFree
{
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct HashTableUnref
{
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};

struct SecretValueUnref
{
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

struct ObjectUnref
{
    void operator()(gpointer object) const { g_object_unref(object); }
};

// The item's attributes; the table borrows the strings, so it lives no longer
// than this object.
class Attributes
{
public:
    Attributes(const QString& service, const QString& account)
        : m_service(service.toUtf8()), m_account(account.toUtf8()),
          m_table(g_hash_table_new(g_str_hash, g_str_equal))
    {
        g_hash_table_insert(m_table.get(), const_cast<char*>("service"), m_service.data());
        g_hash_table_insert(m_table.get(), const_cast<char*>("account"), m_account.data());
    }
    GHashTable* table() const { return m_table.get(); }

private:
    QByteArray m_service;
    QByteArray m_account;
    std::unique_ptr<GHashTable, HashTableUnref> m_table;
};

// Runs one libsecret call on a thread of its own and waits for it at most
// timeoutMs. Cancelling does not end every libsecret call (a call waiting for the
// bus to start the service ignores it), so after the time limit the caller goes
// on and the call finishes, unobserved, on its thread.
template <typename R> R runWithin(int timeoutMs, std::function<R(GCancellable*)> call, R onTimeout)
{
    struct Pending
    {
        std::unique_ptr<GCancellable, ObjectUnref> cancellable{g_cancellable_new()};
        std::mutex lock;
        std::condition_variable done;
        std::optional<R> result;
    };
    const auto pending = std::make_shared<Pending>();
    std::thread([pending, call = std::move(call)] {
        R result = call(pending->cancellable.get());
        {
            std::lock_guard<std::mutex> locker(pending->lock);
            pending->result = std::move(result);
        }
        pending->done.notify_all();
    }).detach();

    std::unique_lock<std::mutex> locker(pending->lock);
    if (!pending->done.wait_for(locker, std::chrono::milliseconds(timeoutMs),
                                [&] { return pending->result.has_value(); })) {
        g_cancellable_cancel(pending->cancellable.get());
        return onTimeout;
    }
    return *pending->result;
}

// Without a session bus address GLib would try to start a bus of its own
// ("autolaunch"); with no bus there is no Secret Service to ask.
bool sessionBusKnown()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

QString noBusMessage()
{
    return QStringLiteral("No session bus: the Secret Service is not available");
}

QString failureText(const GError* error)
{
    return error ? QString::fromUtf8(error->message)
                 : QStringLiteral("The Secret Service refused the request");
}

QString timeoutText(int timeoutMs)
{
    return QStringLiteral("The Secret Service did not answer within %1 ms").arg(timeoutMs);
}
} // namespace

SecretServiceKeychain::SecretServiceKeychain(int timeoutMs) : m_timeoutMs(timeoutMs) {}

Keychain::ReadResult SecretServiceKeychain::read(const QString& service, const QString& account)
{
    if (!sessionBusKnown())
        return {Status::Error, {}, noBusMessage()};
    const auto lookup = [service, account](GCancellable* cancellable) -> ReadResult {
        const Attributes attributes(service, account);
        GError* rawError = nullptr;
        const ValuePtr value(secret_password_lookupv_binary_sync(genericPasswordSchema(), attributes.table(),
                                                                 cancellable, &rawError));
        const ErrorPtr error(rawError);
        if (error)
            return {Status::Error, {}, failureText(error.get())};
        if (!value)
            return {Status::NotFound, {}, QStringLiteral("No such item in the Secret Service")};
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        return {Status::Ok, QByteArray(bytes, qsizetype(length)), {}};
    };
    return runWithin<ReadResult>(m_timeoutMs, lookup, {Status::Error, {}, timeoutText(m_timeoutMs)});
}

Keychain::Result SecretServiceKeychain::remove(const QString& service, const QString& account)
{
    if (!sessionBusKnown())
        return {Status::Error, noBusMessage()};
    const auto clear = [service, account](GCancellable* cancellable) -> Result {
        const Attributes attributes(service, account);
        GError* rawError = nullptr;
        const bool removed =
            secret_password_clearv_sync(genericPasswordSchema(), attributes.table(), cancellable, &rawError);
        const ErrorPtr error(rawError);
        if (error)
            return {Status::Error, failureText(error.get())};
        if (!removed)
            return {Status::NotFound, QStringLiteral("No such item in the Secret Service")};
        return {Status::Ok, {}};
    };
    return runWithin<Result>(m_timeoutMs, clear, {Status::Error, timeoutText(m_timeoutMs)});
}

Keychain::Result SecretServiceKeychain::save(const QByteArray& data, const QString& service,
                                             const QString& account)
{
    if (!sessionBusKnown())
        return {Status::Error, noBusMessage()};
    const auto store = [data, service, account](GCancellable* cancellable) -> Result {
        const Attributes attributes(service, account);
        const QByteArray label = QStringLiteral("%1 (%2)").arg(service, account).toUtf8();
        const ValuePtr value(secret_value_new(data.constData(), data.size(), "application/octet-stream"));
        GError* rawError = nullptr;
        // Storing under the same attributes replaces the item already there.
        const bool stored = secret_password_storev_binary_sync(genericPasswordSchema(), attributes.table(),
                                                               SECRET_COLLECTION_DEFAULT, label.constData(),
                                                               value.get(), cancellable, &rawError);
        const ErrorPtr error(rawError);
        if (!stored || error)
            return {Status::Error, failureText(error.get())};
        return {Status::Ok, {}};
    };
    return runWithin<Result>(m_timeoutMs, store, {Status::Error, timeoutText(m_timeoutMs)});
}
