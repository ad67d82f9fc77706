#pragma once

#include "platform/Keychain.h"

// Generic-password items in the Secret Service of the session bus (through Qt
// D-Bus), under the schema "com.halvex.OrvaneMacOSX.GenericPassword" with the
// string attributes "service" and "account"; secrets cross the bus encrypted
// (SecretServiceSession). Each call runs on a short-lived thread (which runs an
// event loop of its own while a prompt is open), and the caller waits for each
// of its steps at most timeoutMs before giving up with an Error; a prompt the
// service opens (to make or unlock a keyring) waits for the user's answer at
// most promptTimeoutMs instead, and is dismissed after that. The caller's
// thread is blocked meanwhile, so callers keep these calls off the main thread.
class SecretServiceKeychain final : public Keychain
{
public:
    static constexpr int kDefaultTimeoutMs = 5000;
    // Time for someone to read a keyring prompt and choose or type a password.
    static constexpr int kDefaultPromptTimeoutMs = 120000;

    explicit SecretServiceKeychain(int timeoutMs = kDefaultTimeoutMs,
                                   int promptTimeoutMs = kDefaultPromptTimeoutMs);

    ReadResult read(const QString& service, const QString& account) override;
    Result remove(const QString& service, const QString& account) override;
    Result save(const QByteArray& data, const QString& service, const QString& account) override;

private:
    int m_timeoutMs;
    int m_promptTimeoutMs;
};
