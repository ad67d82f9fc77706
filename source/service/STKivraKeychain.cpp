/*
 * Wraps the platform keychain so that callers get plain optionals and bools instead of status
 * values. Each call goes to Keychain::shared() and maps its status; a missing item is an ordinary
 * outcome that is logged but not reported. Errors in read() and save() also go to analytics
 * through reportFailure(), while a failed delete is only logged.
 */
#include "service/STKivraKeychain.h"

#include "foundation/AnalyticsReporter.h"
#include "platform/Keychain.h"
#include "platform/Log.h"

#include <QStringDecoder>

namespace {
// The keychain's message serves both as the error's message and as its "status" property.
void reportFailure(const QString& domain, qint64 code, const QString& status, const QString& account)
{
    AnalyticsReporter::shared().trackError(
        {domain, code, status}, {{QStringLiteral("status"), status}, {QStringLiteral("email"), account}});
}

const QString kNotFound = QStringLiteral("Token not found in keychain");
} // namespace

STKivraKeychain& STKivraKeychain::standard()
{
    static STKivraKeychain keychain;
    return keychain;
}

std::optional<QString> STKivraKeychain::read(const QString& service, const QString& account) const
{
    const auto result = Keychain::shared()->read(service, account);
    switch (result.status) {
    case Keychain::Status::NotFound:
        Log::info(kNotFound);
        return std::nullopt;
    case Keychain::Status::Error:
        Log::info(QStringLiteral("Error read: ") + result.message);
        reportFailure(QStringLiteral("Kivra.KivraKeychainError.read"), 1, result.message, account);
        return std::nullopt;
    case Keychain::Status::Ok:
        break;
    }
    // Stateless makes the decoder treat the bytes as one complete text, not as a piece of a longer
    // stream.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding happens on the conversion to QString, so the text must be made before hasError() is
    // asked; with auto the check would come too early.
    const QString text = decoder.decode(result.data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool STKivraKeychain::deleteWithService(const QString& service, const QString& account) const
{
    const auto result = Keychain::shared()->remove(service, account);
    switch (result.status) {
    // The caller wants the item gone, so finding none is a success and a repeated delete also
    // answers true.
    case Keychain::Status::NotFound:
        Log::info(kNotFound);
        return true;
    case Keychain::Status::Ok:
        return true;
    case Keychain::Status::Error:
        break;
    }
    Log::info(QStringLiteral("Error delete:") + result.message);
    return false;
}

bool STKivraKeychain::save(const QByteArray& data, const QString& service, const QString& account) const
{
    const auto result = Keychain::shared()->save(data, service, account);
    if (result.status == Keychain::Status::Ok)
        return true;
    Log::info(QStringLiteral("Error save: ") + result.message);
    reportFailure(QStringLiteral("Kivra.KivraKeychainError.write"), 0, result.message, account);
    return false;
}
