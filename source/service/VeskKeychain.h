#pragma once

#include <QString>

#include <optional>

// The tokens that earlier versions kept in the keychain: one generic-password item
// per account under the service "Kivra v5.1" plus the environment name, holding
// Base64 of a JSON object with "token" and "refresh_token". The account is named
// by its e-mail address.
class VeskKeychain
{
public:
    static QString legacyServiceName() { return QStringLiteral("Kivra v5.1"); }
    static QString olderLegacyServiceName() { return QStringLiteral("Kivra v5"); }

    // The service name followed by the environment name; the flag is not used.
    static QString keychainServiceNameWithEnv(bool env, const QString& serviceName);
    // Token type 0: the access token ("token"); any other: the refresh token
    // ("refresh_token").
    static std::optional<QString> tokenForAccount(const QString& email, int tokenType);
    // Removes the account's item of that service (plus the environment name) on a
    // background thread and returns at once.
    static void removeTokensForAccount(const QString& email, const QString& serviceName);
};
