#pragma once

#include "platform/Dispatch.h"
#include "service/SecureTokens.h"

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <atomic>
#include <optional>

// Keeps the signed-in user's access and refresh tokens between launches in one
// encrypted file per server environment (see TokenFile). Holds no tokens in
// memory: every read opens the file. Reads, deletes and the legacy migration run
// one at a time on the serial queue "secure.token.manager" and wait for it (at
// most kQueueWaitMs); saves run on the caller's thread. Failures are logged and,
// for saves and migrations, reported to analytics; callers are not told. No token
// ever reaches the log.
//
// A save of the tokens the file already holds (as this process last read or
// wrote them, and unchanged on disk since) is skipped: the account is archived again at every quit, and the
// file's key may come from a Secret Service that takes seconds to answer.
class SecureTokenManager
{
public:
    static constexpr int kQueueWaitMs = 60000;

    // The process's store.
    static SecureTokenManager& shared();

    SecureTokenManager();
    SecureTokenManager(const SecureTokenManager&) = delete;
    SecureTokenManager& operator=(const SecureTokenManager&) = delete;

    // The user id is the account's numeric id written in decimal.
    std::optional<QString> accessToken(const QString& userId);
    std::optional<QString> refreshToken(const QString& userId);
    // Replaces the file of the current environment, whoever saved it before.
    void saveTokens(const std::optional<QString>& token, const std::optional<QString>& refreshToken,
                    const QString& userId);
    // Removes the file of the current environment.
    void deleteAllTokens();
    // Moves the older keychain item's tokens of the account (its e-mail address,
    // empty when it has none) into the file when the file holds none yet.
    void migrateLegacyTokenIfNeeded(const QString& email, const QString& userId);

private:
    enum class Token
    {
        Access,
        Refresh
    };
    std::optional<QString> readToken(Token which, const QString& userId);
    // A digest of the file's path and content, the user id and the tokens: what tells an unchanged save
    // apart, without keeping any token. Empty when the path is unknown.
    static QByteArray fingerprint(const SecureTokens& tokens, const QString& userId);
    void remember(const QByteArray& fingerprint);

    SerialQueue m_queue;
    // The warning that the token file key is kept in a file went out.
    std::atomic_bool m_keyFileReported{false};
    QMutex m_fingerprintLock;
    QByteArray m_fileFingerprint; // what the file holds as last read or written here
};
