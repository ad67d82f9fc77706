#pragma once

#include "platform/Keychain.h"

// Generic-password items in the Secret Service of the session bus (libsecret),
// under the schema "com.halvex.OrvaneMacOSX.GenericPassword" with the string
// attributes "service" and "account". Each call runs libsecret's synchronous API
// (which spins a loop of its own) on a short-lived thread, and the caller waits for
// it at most timeoutMs before giving up with an Error; the caller's thread is
// blocked meanwhile, so callers keep these calls off the main thread where they can.
class SecretServiceKeychain final : public Keychain
{
public:
    static constexpr int kDefaultTimeoutMs = 5000;

    explicit SecretServiceKeychain(int timeoutMs = kDefaultTimeoutMs);

    ReadResult read(const QString& service, const QString& account) override;
    Result remove(const QString& service, const QString& account) override;
    Result save(const QByteArray& data, const QString& service, const QString& account) override;

private:
    int m_timeoutMs;
};
