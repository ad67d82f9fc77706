/*
 * Guards access to the encrypted token file and remembers a digest of its last known state. Reads,
 * deletes and the migration run on m_queue with a limited wait, while saves run directly on the
 * calling thread. A successful read or save stores a new fingerprint, and saveTokens() compares
 * against it to skip needless writes; failures and deletes clear it, so the next save goes to the
 * file. m_fingerprintLock protects that digest alone, not the file.
 */
#include "service/SecureTokenManager.h"

#include "foundation/AnalyticsReporter.h"
#include "platform/Log.h"
#include "service/LegacyTokenMigration.h"
#include "service/TokenFile.h"
#include "service/TokenFileSecret.h"

#include <QCryptographicHash>
#include <QFile>

#include <memory>

namespace {
TokenStoreError timedOut()
{
    return {
        TokenStoreError::Code::Timeout,
        QStringLiteral("The token store did not answer within %1 ms").arg(SecureTokenManager::kQueueWaitMs)};
}
} // namespace

SecureTokenManager& SecureTokenManager::shared()
{
    static SecureTokenManager manager;
    return manager;
}

SecureTokenManager::SecureTokenManager() : m_queue(QStringLiteral("secure.token.manager")) {}

std::optional<QString> SecureTokenManager::accessToken(const QString& userId)
{
    return readToken(Token::Access, userId);
}

std::optional<QString> SecureTokenManager::refreshToken(const QString& userId)
{
    return readToken(Token::Refresh, userId);
}

std::optional<QString> SecureTokenManager::readToken(Token which, const QString& userId)
{
    struct Outcome
    {
        std::optional<SecureTokens> tokens;
        TokenStoreError error;
    };
    // Shared with the queue, which may still run the work after a time-out.
    const auto outcome = std::make_shared<Outcome>();
    // The user id is copied into the work for the same reason the outcome is shared: after a
    // time-out both must outlive this call.
    const bool finished = m_queue.sync(
        [outcome, userId] { outcome->tokens = TokenFile::load(userId, outcome->error); }, kQueueWaitMs);
    // The outcome may be looked at only when the work finished, so "finished" is tested first here
    // and below. Any failure clears the digest.
    remember(finished && outcome->tokens ? fingerprint(*outcome->tokens, userId) : QByteArray());
    const TokenStoreError error = finished ? outcome->error : timedOut();
    if (!finished || !outcome->tokens) {
        const QString line = which == Token::Access ? QStringLiteral("Access tokens failed: ")
                                                    : QStringLiteral("Refresh tokens failed: ");
        Log::error(line + error.description());
        return std::nullopt;
    }
    // A record can lack the requested token; that gives nullopt without an error line.
    return which == Token::Access ? outcome->tokens->accessToken : outcome->tokens->refreshToken;
}

void SecureTokenManager::saveTokens(const std::optional<QString>& token,
                                    const std::optional<QString>& refreshToken, const QString& userId)
{
    const SecureTokens tokens{token, refreshToken};
    const QByteArray saving = fingerprint(tokens, userId);
    {
        QMutexLocker locker(&m_fingerprintLock);
        // An empty digest means the file's path is unknown. m_fileFingerprint starts out empty
        // too, so without this test the two would match and the save would be skipped.
        if (!saving.isEmpty() && saving == m_fileFingerprint)
            return;
    }
    TokenStoreError error;
    TokenFileSecret::Placement placement;
    if (TokenFile::save(tokens, userId, error, &placement)) {
        // The digest has to be taken again: "saving" covers the file's bytes from before the
        // write, and the next save will be compared with the new ones.
        remember(fingerprint(tokens, userId));
        // Once per run: the user should know where the key of the file lives.
        if (placement.inKeyFile && !m_keyFileReported.exchange(true))
            Log::warning(
                QStringLiteral("[token store] No Secret Service keeps the token file key (%1); it is kept "
                               "in the file %2, readable by this user only (mode 0600)")
                    .arg(placement.secretServiceProblem, placement.keyFile));
        return;
    }
    remember({});
    Log::error(QStringLiteral("Save tokens failed: ") + error.description());
    AnalyticsReporter::shared().trackError(error.report(), {});
}

// Reads the file anew on each call, so it is called without holding m_fingerprintLock.
QByteArray SecureTokenManager::fingerprint(const SecureTokens& tokens, const QString& userId)
{
    TokenStoreError error;
    const auto path = TokenFile::path(error);
    if (!path)
        return {};
    // The file as it lies now (a few hundred bytes): a file changed or damaged
    // by anyone else is written again.
    QFile file(*path);
    // A file that cannot be opened gets a fixed word, which keeps it apart from an empty file.
    const QByteArray state = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("none");
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QByteArray& part : {path->toUtf8(), state, userId.toUtf8(), tokens.toJson()}) {
        // The length prefix keeps the borders between parts: "12" and "3" are hashed as "2:121:3",
        // "1" and "23" as "1:12:23". Joined plainly, both would be "123".
        hash.addData(QByteArray::number(part.size()) + ':');
        hash.addData(part);
    }
    return hash.result();
}

// Takes m_fingerprintLock itself, and QMutex is not recursive by default, so calling this with the
// lock held would deadlock.
void SecureTokenManager::remember(const QByteArray& fingerprint)
{
    QMutexLocker locker(&m_fingerprintLock);
    m_fileFingerprint = fingerprint;
}

void SecureTokenManager::deleteAllTokens()
{
    // Cleared before the removal is queued, so that old knowledge is gone even if the wait times
    // out and the file is removed later.
    remember({});
    const auto error = std::make_shared<std::optional<TokenStoreError>>();
    const bool finished = m_queue.sync(
        [error] {
            TokenStoreError failure;
            if (!TokenFile::remove(failure))
                *error = failure;
        },
        kQueueWaitMs);
    // After a time-out the queue may still write `error`, so it is not read then.
    const auto failure = finished ? *error : std::optional<TokenStoreError>(timedOut());
    if (failure)
        Log::error(QStringLiteral("Delete tokens failed: ") + failure->description());
}

void SecureTokenManager::migrateLegacyTokenIfNeeded(const QString& email, const QString& userId)
{
    // The migration writes only a file that holds no tokens yet.
    const QByteArray empty = fingerprint(SecureTokens{}, userId);
    {
        QMutexLocker locker(&m_fingerprintLock);
        // Equal digests mean the file was last seen here without tokens, the state the migration
        // may change. A digest of a file with tokens is kept.
        if (m_fileFingerprint == empty)
            m_fileFingerprint.clear();
    }
    if (!m_queue.sync([email, userId] { LegacyTokenMigration::run(email, userId); }, kQueueWaitMs))
        Log::error(QStringLiteral("Migration failed: ") + timedOut().description());
}
