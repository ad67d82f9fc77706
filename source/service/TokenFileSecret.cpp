/*
 * Finds, makes and keeps the secret behind the token file's key, in the Secret Service or else in
 * a key file. known() only reads and gathers candidates for opening a file, while current()
 * settles on one secret for sealing and makes it if neither store has one. A process-wide lock
 * covers the whole of current(), from the first look to the storing. The reason for using the key
 * file is remembered per path, so later calls in the same run can report it.
 */
#include "service/TokenFileSecret.h"

#include "platform/Keychain.h"
#include "service/PrivateFile.h"
#include "service/TokenSealer.h"

#include <QFile>
#include <QHash>
#include <QMutex>

namespace {
// Two first saves at once must not make two secrets, whichever store instance
// they come through.
QMutex creationLock;

// The key files this run wrote, with why the Secret Service did not keep the
// key (under creationLock): a later read of such a file is no earlier run's.
QHash<QString, QString>& writtenThisRun()
{
    static QHash<QString, QString> written;
    return written;
}

bool isSecret(const QByteArray& data)
{
    // Only the length is checked; data of another length is treated as if no secret were stored.
    return data.size() == TokenSealer::kSecretLength;
}
} // namespace

TokenFileSecret::TokenFileSecret(QString folder) : m_folder(std::move(folder)) {}

QString TokenFileSecret::keychainService()
{
    return QStringLiteral("Kivra token file key");
}

QString TokenFileSecret::keychainAccount()
{
    return QStringLiteral("session");
}

QString TokenFileSecret::keyFileName()
{
    return QStringLiteral("session.key");
}

QString TokenFileSecret::keyFilePath() const
{
    return m_folder + QLatin1Char('/') + keyFileName();
}

std::optional<QByteArray> TokenFileSecret::fromKeyFile() const
{
    QFile file(keyFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte more than a secret is asked for, so a file that is too long fails the length check
    // instead of being cut to a seeming match.
    const QByteArray data = file.read(TokenSealer::kSecretLength + 1);
    return isSecret(data) ? std::optional<QByteArray>(data) : std::nullopt;
}

QList<QByteArray> TokenFileSecret::known() const
{
    QList<QByteArray> secrets;
    const auto stored = Keychain::shared()->read(keychainService(), keychainAccount());
    if (stored.status == Keychain::Status::Ok && isSecret(stored.data))
        secrets.append(stored.data);
    // The same secret in both stores is listed once, so a load does not try it twice.
    if (const auto fileSecret = fromKeyFile(); fileSecret && !secrets.contains(*fileSecret))
        secrets.append(*fileSecret);
    return secrets;
}

std::optional<QByteArray> TokenFileSecret::current(TokenStoreError& error, Placement* placement) const
{
    // Held until return, so a second caller waits and then finds the secret the first one stored.
    QMutexLocker locker(&creationLock);
    const auto keychain = Keychain::shared();
    const auto stored = keychain->read(keychainService(), keychainAccount());
    // The placement is left untouched here; a default one already says the secret is not in a key
    // file.
    if (stored.status == Keychain::Status::Ok && isSecret(stored.data))
        return stored.data;
    const auto inKeyFile = [this, placement](const QString& problem) {
        if (placement)
            *placement = {true, keyFilePath(), problem};
    };
    // An existing key file is used before a new secret is made, so that files sealed under it can
    // still be opened.
    if (const auto fileSecret = fromKeyFile()) {
        const auto written = writtenThisRun().constFind(keyFilePath());
        // The reason is chosen in order: the Secret Service's error from the read just made, else
        // the reason recorded when this run wrote the file, else that the file comes from an
        // earlier run.
        inKeyFile(stored.status == Keychain::Status::Error ? stored.message
                  : written != writtenThisRun().cend()
                      ? written.value()
                      : QStringLiteral("an earlier run kept the key in the file"));
        return fileSecret;
    }

    // Reached only when neither store yields a secret of the right length.
    const auto secret = TokenSealer::randomBytes(TokenSealer::kSecretLength);
    if (!secret) {
        error = {TokenStoreError::Code::Crypto, QStringLiteral("Could not make the token file key")};
        return std::nullopt;
    }
    // Holds the read's message for when saving is not even tried; a failed save replaces it.
    QString keychainFailure = stored.message;
    // A Secret Service that answered the read is asked to keep the new secret.
    if (stored.status != Keychain::Status::Error) {
        const auto saved = keychain->save(*secret, keychainService(), keychainAccount());
        if (saved.status == Keychain::Status::Ok)
            return secret;
        keychainFailure = saved.message;
    }
    QString fileFailure;
    if (PrivateFile::write(keyFilePath(), *secret, fileFailure)) {
        // Recorded only after the write succeeded, so an entry means that this run wrote the key
        // file.
        writtenThisRun().insert(keyFilePath(), keychainFailure);
        inKeyFile(keychainFailure);
        return secret;
    }
    // The new secret is dropped when it cannot be kept, because a file sealed under it could not
    // be opened later. The error names both failures.
    error = {TokenStoreError::Code::Secret,
             QStringLiteral("No place to keep the token file key (Secret Service: %1; key file: %2)")
                 .arg(keychainFailure, fileFailure)};
    return std::nullopt;
}
