/*
 * Carries tokens from an account's keychain item into the token file in one straight run: check
 * the file, read the item, decode its Base64, parse its JSON, save, delete. Each step returns
 * early when it has nothing usable to hand on, and deletion comes last, so the keychain copy goes
 * only once the file has been saved. A missing item ends the run silently, bad Base64 or absent
 * tokens are only logged, and bad JSON or a failed save goes through fail, which also reports it
 * to analytics.
 */
#include "service/LegacyTokenMigration.h"

#include "foundation/AnalyticsReporter.h"
#include "platform/Log.h"
#include "service/STKivraKeychain.h"
#include "service/TokenFile.h"
#include "service/VeskKeychain.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
void fail(const TokenStoreError& error)
{
    Log::error(QStringLiteral("Migration failed: ") + error.description());
    AnalyticsReporter::shared().trackError(error.report(), {});
}

// Base64 with no foreign characters and whole groups of four.
std::optional<QByteArray> decodeStrictly(const QString& text)
{
    // The decoder tolerates missing padding, so the length is tested separately: "YWI" is refused
    // here, while "YWI=" passes and gives "ab". Empty text passes too, and run then rejects it as
    // invalid JSON.
    if (text.size() % 4 != 0)
        return std::nullopt;
    // Characters outside Latin-1 become '?', which fails the decoding too.
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

// A missing key and a value of another type both give nullopt, so a number is not turned into
// text; an empty string still counts as present.
std::optional<QString> textValue(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}
} // namespace

void LegacyTokenMigration::run(const QString& email, const QString& userId)
{
    // Only a loaded, non-empty token set stops the run. A load that yields nothing goes on to the
    // keychain, and loadFailure is not looked at.
    TokenStoreError loadFailure;
    if (const auto stored = TokenFile::load(userId, loadFailure); stored && !stored->isEmpty())
        return;

    const STKivraKeychain& keychain = STKivraKeychain::standard();
    const QString service = VeskKeychain::keychainServiceNameWithEnv(true, VeskKeychain::legacyServiceName());
    const auto value = keychain.read(service, email);
    if (!value)
        return;

    const auto json = decodeStrictly(*value);
    if (!json) {
        Log::info(QStringLiteral("Migration failed: invalid base64"));
        return;
    }

    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(*json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        fail({TokenStoreError::Code::LegacyData,
              QStringLiteral("The keychain item holds no JSON: %1").arg(parseError.errorString())});
        return;
    }
    const QJsonObject object = document.object(); // empty when the JSON is not an object
    SecureTokens tokens{textValue(object, QStringLiteral("token")),
                        textValue(object, QStringLiteral("refresh_token"))};
    if (tokens.isEmpty()) {
        Log::info(QStringLiteral("Migration failed: no tokens found"));
        return;
    }

    TokenStoreError saveFailure;
    if (!TokenFile::save(tokens, userId, saveFailure)) {
        fail(saveFailure);
        return;
    }

    // Reached only after a successful save; deleting earlier would lose the tokens if the save
    // failed.
    keychain.deleteWithService(service, email);
    keychain.deleteWithService(
        VeskKeychain::keychainServiceNameWithEnv(true, VeskKeychain::olderLegacyServiceName()), email);
    Log::info(QStringLiteral("Token migration successful"));
}
