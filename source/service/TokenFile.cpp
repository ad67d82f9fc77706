/*
 * Stores the tokens as one sealed file per server environment. Saving goes from the secret to a
 * key for the user, then to the sealed box and the file; loading runs the other way and tries each
 * known secret until one opens the box. Every operation begins with path(), which makes the
 * folder, so even a load or a removal can fail on the folder. Failures come back through the error
 * argument, and a missing file is not one of them.
 */
#include "service/TokenFile.h"

#include "foundation/URLs.h"
#include "platform/BuildInfo.h"
#include "platform/StandardFolders.h"
#include "service/PrivateFile.h"
#include "service/TokenFileSecret.h"
#include "service/TokenSealer.h"

#include <QFile>
#include <QFileInfo>

namespace {
QString folderPath()
{
    return StandardFolders::dataHome() + QLatin1Char('/') + TokenFile::folderName();
}
} // namespace

QString TokenFile::fileNamePattern()
{
    return QStringLiteral("session%@.json.enc");
}

QString TokenFile::folderName()
{
    const QString identifier = BuildInfo::bundleIdentifier();
    // The fallback keeps the folder name from being empty, which would put the file directly in
    // the data home.
    return identifier.isEmpty() ? QStringLiteral("app") : identifier;
}

std::optional<QString> TokenFile::path(TokenStoreError& error)
{
    const QString folder = folderPath();
    if (!StandardFolders::makePrivateFolder(folder)) {
        error = {TokenStoreError::Code::FileLocation,
                 QStringLiteral("Could not make the folder %1").arg(folder)};
        return std::nullopt;
    }
    QString name = fileNamePattern();
    // "%@" is not a marker QString::arg() knows, so it is replaced as text: an environment name of
    // "-test" would give "session-test.json.enc".
    name.replace(QStringLiteral("%@"), URLs::envName());
    return folder + QLatin1Char('/') + name;
}

std::optional<SecureTokens> TokenFile::load(const QString& userId, TokenStoreError& error)
{
    const auto filePath = path(error);
    if (!filePath)
        return std::nullopt;
    // No file means nothing was saved: the answer is a record without tokens, and the error stays
    // untouched. Callers tell this from a failure by the optional holding a value.
    if (!QFileInfo::exists(*filePath))
        return SecureTokens{};
    QFile file(*filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        error = {TokenStoreError::Code::FileAccess,
                 QStringLiteral("Could not read %1: %2").arg(*filePath, file.errorString())};
        return std::nullopt;
    }
    const QByteArray box = file.readAll();
    // Data this short cannot be a sealed box, so it is refused before any secret is looked up.
    if (box.size() < TokenSealer::kMinimumBoxLength) {
        error = TokenSealer::tooShort(box.size());
        return std::nullopt;
    }
    // Reading asks for the known secrets and not for current(), which could make a new one that
    // never sealed this file.
    const QList<QByteArray> secrets = TokenFileSecret(QFileInfo(*filePath).path()).known();
    if (secrets.isEmpty()) {
        error = {TokenStoreError::Code::Secret, QStringLiteral("No token file key is kept on this computer")};
        return std::nullopt;
    }
    // The file was sealed under one of the known secrets; authentication tells which.
    std::optional<TokenStoreError> firstFailure;
    for (const QByteArray& secret : secrets) {
        // The key comes from the secret and the user id together, so load() needs the same id that
        // save() was given.
        const auto key = TokenSealer::keyForUserId(secret, userId);
        if (!key) {
            error = {TokenStoreError::Code::Crypto, QStringLiteral("Could not derive the file key")};
            return std::nullopt;
        }
        TokenStoreError failure;
        // The first secret that opens the box decides the result. If its content then fails to
        // decode, that error is returned and no further secret is tried.
        if (const auto json = TokenSealer::open(box, *key, failure))
            return SecureTokens::fromJson(*json, error);
        // The first failure is the one reported; known() lists the Secret Service's secret first,
        // so its failure takes precedence over the key file's.
        if (!firstFailure)
            firstFailure = failure;
    }
    // Always set here: the list was not empty, and each pass that did not return has recorded a
    // failure.
    error = *firstFailure;
    return std::nullopt;
}

bool TokenFile::save(const SecureTokens& tokens, const QString& userId, TokenStoreError& error,
                     TokenFileSecret::Placement* placement)
{
    const auto filePath = path(error);
    if (!filePath)
        return false;
    // May make and store a new secret. It is kept before the token file is written, so no file is
    // left sealed under a secret that was not stored.
    const auto secret = TokenFileSecret(QFileInfo(*filePath).path()).current(error, placement);
    if (!secret)
        return false;
    const auto key = TokenSealer::keyForUserId(*secret, userId);
    if (!key) {
        error = {TokenStoreError::Code::Crypto, QStringLiteral("Could not derive the file key")};
        return false;
    }
    const auto box = TokenSealer::seal(tokens.toJson(), *key, error);
    if (!box)
        return false;
    QString writeFailure;
    // Everything that can fail earlier has been done by now, so a failure in deriving or sealing
    // leaves the existing file as it was.
    if (!PrivateFile::write(*filePath, *box, writeFailure)) {
        error = {TokenStoreError::Code::FileAccess, writeFailure};
        return false;
    }
    return true;
}

bool TokenFile::remove(TokenStoreError& error)
{
    const auto filePath = path(error);
    if (!filePath)
        return false;
    QFile file(*filePath);
    // A file that is already gone counts as removed. Only the token file goes; the secret stays
    // for the next save.
    if (file.exists() && !file.remove()) {
        error = {TokenStoreError::Code::FileAccess,
                 QStringLiteral("Could not remove %1: %2").arg(*filePath, file.errorString())};
        return false;
    }
    return true;
}
