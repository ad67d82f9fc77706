#pragma once

#include "platform/SecretServiceSecret.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QString>

#include <optional>

// A session with the Secret Service: how secrets cross the bus. It asks for
// "dh-ietf1024-sha256-aes128-cbc-pkcs7" first (a Diffie-Hellman exchange in
// RFC 2409's second Oakley group, the shared value padded to the prime's 128
// bytes and put through HKDF-SHA256 to an AES-128 key; every secret then
// AES-128-CBC with PKCS#7 padding and a fresh IV) and takes "plain" only from a
// service that does not offer it. The session is closed when this object goes.
class SecretServiceSession
{
public:
    // Opens a session on the bus's Secret Service before the deadline; on
    // failure nothing is returned and *error says why (D-Bus's error name in
    // *errorName, for the caller to tell a timeout).
    static std::optional<SecretServiceSession>
    open(const QDBusConnection& bus, const QDeadlineTimer& deadline, QString* error, QString* errorName);

    SecretServiceSession(SecretServiceSession&& other) noexcept;
    SecretServiceSession& operator=(SecretServiceSession&&) = delete;
    SecretServiceSession(const SecretServiceSession&) = delete;
    SecretServiceSession& operator=(const SecretServiceSession&) = delete;
    ~SecretServiceSession();

    const QDBusObjectPath& path() const { return m_path; }
    bool isEncrypted() const { return !m_key.isEmpty(); }

    // The secret as this session sends it; nothing when encryption failed.
    std::optional<SecretServiceSecret> encode(const QByteArray& value, const QString& contentType) const;
    // The value of a secret the service sent in this session; nothing when it
    // does not decode (a wrong key, damaged padding).
    std::optional<QByteArray> decode(const SecretServiceSecret& secret) const;

private:
    SecretServiceSession(QDBusConnection bus, QDBusObjectPath path, QByteArray key);

    QDBusConnection m_bus;
    QDBusObjectPath m_path;
    QByteArray m_key; // empty for "plain"
};
