/*
 * Converts the token pair to and from the compact JSON record. An absent token is left out when
 * writing, and a missing or null key is read as absent, so the two directions agree.
 */
#include "service/SecureTokens.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
// These names are part of the stored format: after a rename, existing records would read as
// holding no tokens.
const QString kAccessToken = QStringLiteral("accessToken");
const QString kRefreshToken = QStringLiteral("refreshToken");

// Answers whether the value is acceptable, not whether there is one: null gives true and leaves
// "into" untouched, while the number 5 gives false.
bool readText(const QJsonObject& object, const QString& key, std::optional<QString>& into)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd() || it->isNull())
        return true;
    if (!it->isString())
        return false;
    into = it->toString();
    return true;
}
} // namespace

QByteArray SecureTokens::toJson() const
{
    // QJsonObject keeps its keys sorted, so equal tokens give equal bytes, which
    // SecureTokenManager::fingerprint() relies on. With no tokens the result is "{}".
    QJsonObject object;
    if (accessToken)
        object.insert(kAccessToken, *accessToken);
    if (refreshToken)
        object.insert(kRefreshToken, *refreshToken);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<SecureTokens> SecureTokens::fromJson(const QByteArray& json, TokenStoreError& error)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // An array such as [] parses without error but is no record, hence the second test and its own
    // message.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        const QString why = parseError.error != QJsonParseError::NoError
                                ? parseError.errorString()
                                : QStringLiteral("not a JSON object");
        error = {TokenStoreError::Code::Decoding,
                 QStringLiteral("The token record could not be decoded: %1").arg(why)};
        return std::nullopt;
    }
    SecureTokens tokens;
    const QJsonObject object = document.object();
    // One value of the wrong type rejects the whole record, even if the other token was read
    // correctly.
    if (!readText(object, kAccessToken, tokens.accessToken) ||
        !readText(object, kRefreshToken, tokens.refreshToken)) {
        error = {TokenStoreError::Code::Decoding,
                 QStringLiteral("The token record could not be decoded: a token is not text")};
        return std::nullopt;
    }
    return tokens;
}
