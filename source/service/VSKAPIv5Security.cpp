// Drop security endpoints of the REST client: the security form of a drop, and
// new sharing and expiry settings for a drop or a collection.
#include "service/VSKAPIv5.h"

#include "drops/ExpiresAfterViews.h"
#include "drops/VSKDrop.h"
#include "foundation/JSONDecoding.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "service/APIPath.h"
#include "service/EndpointCall.h"
#include "service/SecurityExpiration.h"

#include <QJsonDocument>

namespace {
// A security value as the form carries it: JSON values only (a view limit as
// its number or ""), none as null.
QVariant formValue(const QVariantMap& security, const QString& key)
{
    // A missing key gives an invalid variant, which Qt writes as JSON null.
    const QVariant value = security.value(key);
    // The view limit is stored as a custom type and has to be encoded to a JSON value here; a
    // value of another type passes through as stored.
    if (value.metaType() == QMetaType::fromType<ExpiresAfterViews>())
        return value.value<ExpiresAfterViews>().encode().toVariant();
    return value;
}

// The service's form with what the drop itself says of its sharing, expiry
// and people.
QVariantMap mergedForm(QVariantMap form, const std::optional<QVariantMap>& security)
{
    // A drop that carries no security values leaves the service's form untouched.
    if (!security)
        return form;
    // The drop decides even by absence: when it has no "sharing", the service's current_option is
    // removed, not kept.
    if (security->contains(QStringLiteral("sharing")))
        form.insert(QStringLiteral("current_option"), security->value(QStringLiteral("sharing")));
    else
        form.remove(QStringLiteral("current_option"));
    // The whole "expiration" map is replaced, so nothing the service put under that key survives.
    // Both inner keys are present in the result, null where the drop has no value.
    form.insert(
        QStringLiteral("expiration"),
        QVariantMap{{QStringLiteral("expires_at"), formValue(*security, QStringLiteral("expires_at"))},
                    {QStringLiteral("expires_after_views"),
                     formValue(*security, QStringLiteral("expires_after_views"))}});
    // When textList gives nothing, the form keeps the service's "users"; unlike current_option,
    // the entry is not removed.
    if (const auto users = JSONDecoding::textList(security->value(QStringLiteral("specific_users"))))
        form.insert(QStringLiteral("users"), *users);
    return form;
}

// Any JSON document; the parser's account of a body that is none.
std::optional<QJsonDocument> jsonDocument(const QByteArray& body, QString* problem)
{
    QJsonParseError parseError{};
    QJsonDocument answer = QJsonDocument::fromJson(body, &parseError);
    // The problem text is written only on failure, through a pointer that is not checked, so
    // callers must pass a real one.
    if (parseError.error != QJsonParseError::NoError) {
        *problem = parseError.errorString();
        return std::nullopt;
    }
    // An array passes as well as an object; updateSecuritySettings tests for an object itself.
    return answer;
}

// The expiry keys of a security update; they replace what the caller gave.
void addExpiration(QVariantMap& body, const SecurityExpiration& expiration)
{
    // NoTime without a view limit gives "ne" and blanks the other two keys. NoTime with a limit of
    // 5 gives expires_after_views 5 and "vi". A time unit with a date and no limit gives
    // expires_at and "ti".
    const bool noTime = expiration.timeUnit == SecurityExpiration::NoTime;
    if (!noTime) {
        // The expiry is counted from the moment of this call and sent as a fixed date. When no
        // date can be worked out, neither key is written here.
        if (const auto date = expiration.expirationDate(QDateTime::currentDateTime())) {
            body.insert(QStringLiteral("expires_at"), SecurityExpiration::serviceText(*date));
            body.insert(QStringLiteral("expires"), QStringLiteral("ti"));
        }
    }
    // This block has to follow the date block, because with both a date and a view limit its
    // "expires" replaces the "ti" set above.
    if (expiration.expiresAfterViews) {
        body.insert(QStringLiteral("expires_after_views"), *expiration.expiresAfterViews);
        body.insert(QStringLiteral("expires"), noTime ? QStringLiteral("vi") : QStringLiteral(""));
    } else if (noTime) {
        body.insert(QStringLiteral("expires_at"), QStringLiteral(""));
        body.insert(QStringLiteral("expires_after_views"), QStringLiteral(""));
        body.insert(QStringLiteral("expires"), QStringLiteral("ne"));
    }
}
} // namespace

// Fetches the service's security form and lays the drop's own values over it with mergedForm
// before handing it to completion.
void VSKAPIv5::getDropSecuritySettings(const DropRecord& drop, DictionaryCompletion completion)
{
    auto finish = [completion](std::optional<QVariantMap> form, std::optional<PlatformError> error) {
        if (completion)
            completion(std::move(form), std::move(error));
    };
    // The drop is tested before its slug is read; a null drop yields no path, which is meant to
    // end as invalidURL below.
    const auto path = drop ? APIPath::join(QStringLiteral("/api/v4/items/"), drop->slug(),
                                           QStringLiteral("/forms?t=security"))
                           : std::nullopt;
    const auto request = EndpointCall::request(*this, path, QStringLiteral("GET"));
    if (!request) {
        finish(std::nullopt, APIError::make(APIErrorCode::invalidURL));
        return;
    }

    EndpointCall::send(
        *this, *request, std::nullopt, EndpointCall::FailureLog::Logged,
        {__FILE__, "getDropSecuritySettings(drop:completion:)", __LINE__},
        EndpointCall::decoder(&JSONDecoding::parseObject),
        [finish](const PlatformError& error) { finish(std::nullopt, error); },
        [drop, finish](const QJsonObject& form) {
            // The security values are read from the captured drop when the answer arrives, not
            // when the request was made, so a change made in between shows in the form.
            finish(mergedForm(form.toVariantMap(), drop->security()), std::nullopt);
        });
}

void VSKAPIv5::getDropSecuritySettingsWithDrop(const DropRecord& drop, DictionaryCompletion completion)
{
    getDropSecuritySettings(drop, std::move(completion));
}

// Sends the new settings with PUT, then announces the updated drop or collection to the app and
// reports success. The body is layered: the caller's values first, then the sharing option, then
// the expiry keys.
void VSKAPIv5::updateSecuritySettings(const QString& currentOption, const std::optional<QVariantMap>& values,
                                      const std::optional<SecurityExpiration>& expiration,
                                      const DropRecord& drop, ErrorCompletion completion)
{
    auto finish = [completion](std::optional<PlatformError> error) {
        if (completion)
            completion(std::move(error));
    };
    const auto path = drop ? APIPath::itemOrCollection(drop->isCollection(), drop->slug()) : std::nullopt;
    const auto request = EndpointCall::request(*this, path, QStringLiteral("PUT"));
    if (!request) {
        finish(APIError::make(APIErrorCode::invalidURL));
        return;
    }
    QVariantMap parameters = values.value_or(QVariantMap());
    // Inserted after the caller's values, so currentOption wins over a "sharing" entry already
    // among them.
    parameters.insert(QStringLiteral("sharing"), currentOption);
    if (expiration)
        addExpiration(parameters, *expiration);

    // The drop is used without a new null check, which relies on a missing path having given no
    // request above. Kind and slug are copied out because the callback needs them after this call
    // has returned.
    const bool isCollection = drop->isCollection();
    const QString slug = drop->slug();
    EndpointCall::send(
        *this, *request, parameters, EndpointCall::FailureLog::Logged,
        {__FILE__, "updateSecuritySettings(currentOption:values:expiration:drop:completion:)", __LINE__},
        &jsonDocument, [finish](const PlatformError& error) { finish(error); },
        [isCollection, slug, finish](const QJsonDocument& answer) {
            // A JSON answer that is not an object still counts as success, but no notification is
            // posted for it.
            if (answer.isObject()) {
                const VSKDropRef updated = VSKDrop::initWithDictionary(answer.object().toVariantMap());
                if (updated) {
                    // The kind and slug of the drop that was asked about overwrite whatever was
                    // read from the answer.
                    updated->setIsCollection(isCollection);
                    updated->setSlug(slug);
                }
                const QString name =
                    isCollection ? PusherCollectionUpdatedNotification : PusherDropUpdatedNotification;
                // Observers are called on the main thread. If the answer could not be turned into
                // a drop, the notification still goes out, with an empty value, so observers must
                // cope with that.
                Dispatch::asyncMain([name, updated] {
                    NotificationCenter::defaultCenter().post(name, updated ? QVariant::fromValue(updated)
                                                                           : QVariant());
                });
            }
            // Completion does not wait for the notification queued above and may run before it.
            finish(std::nullopt);
        });
}

void VSKAPIv5::updateSecuritySettingsWithCurrentOption(const QString& currentOption,
                                                       const std::optional<QVariantMap>& values,
                                                       const std::optional<SecurityExpiration>& expiration,
                                                       const DropRecord& drop, ErrorCompletion completion)
{
    updateSecuritySettings(currentOption, values, expiration, drop, std::move(completion));
}
