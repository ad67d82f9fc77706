/*
 * Reads and removes per-account token items in the keychain. Lookup and removal build the service
 * name through one helper, so both address the item of the environment current at the call. A read
 * goes from the item through Base64 and JSON to one string field, and a break along that path
 * gives nullopt.
 */
#include "service/VeskKeychain.h"

#include "foundation/URLs.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "service/STKivraKeychain.h"

#include <QJsonDocument>
#include <QJsonObject>

QString VeskKeychain::keychainServiceNameWithEnv(bool, const QString& serviceName)
{
    return serviceName + URLs::envName();
}

std::optional<QString> VeskKeychain::tokenForAccount(const QString& email, int tokenType)
{
    const QString service = keychainServiceNameWithEnv(true, legacyServiceName());
    const auto value = STKivraKeychain::standard().read(service, email);
    // A missing item returns without logging; only text that does not parse as JSON is logged.
    if (!value)
        return std::nullopt;
    // Lenient: characters outside the Base64 alphabet are skipped.
    const QByteArray json = QByteArray::fromBase64(value->toUtf8());
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    const QString key = tokenType == 0 ? QStringLiteral("token") : QStringLiteral("refresh_token");
    if (parseError.error != QJsonParseError::NoError) {
        Log::error(QStringLiteral(
                       "*** [keychain] error unarchiving %1 for account: %2, environment: %3 and Error: %4")
                       .arg(tokenType == 0 ? QStringLiteral("token") : QStringLiteral("refreshToken"), email,
                            URLs::envName(), parseError.errorString()));
        return std::nullopt;
    }
    // A document that is a JSON array gives an empty object here, so the key is missing and the
    // result is nullopt.
    const QJsonValue token = document.object().value(key);
    if (!token.isString())
        return std::nullopt;
    return token.toString();
}

void VeskKeychain::removeTokensForAccount(const QString& email, const QString& serviceName)
{
    // The environment is read now, so the item removed is the one of the
    // environment the caller is in.
    const QString environment = URLs::envName();
    const QString service = keychainServiceNameWithEnv(true, serviceName);
    Dispatch::background([email, service, environment] {
        // The caller has already gone on, so a failed deletion shows only in the log.
        if (!STKivraKeychain::standard().deleteWithService(service, email))
            Log::error(QStringLiteral("*** [keychain] error deleting token for account: %1, environment: %2")
                           .arg(email, environment));
    });
}
