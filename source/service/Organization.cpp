/*
 * Builds an organisation from its JSON object, handing the nested "limits" object to
 * Limits::decode with an extended path, so that errors name the place inside it. The reads share
 * one decoding state, which is checked once at the end.
 */
#include "service/Organization.h"

#include "foundation/JSONDecoding.h"
#include "foundation/JSONRecordFields.h"

std::optional<Organization> Organization::decode(const QJsonObject& object, JSONDecoding& state,
                                                 const QString& path)
{
    const auto id = JSONRecordFields::requireInteger(state, object, QStringLiteral("id"), path);
    const auto hashid = state.requireString(object, QStringLiteral("hashid"), path);
    const auto limitsObject = state.requireObject(object, QStringLiteral("limits"), path);
    const auto limits = limitsObject ? Limits::decode(*limitsObject, state,
                                                      JSONDecoding::join(path, QStringLiteral("limits")))
                                     : std::nullopt;
    const auto planName = state.requireString(object, QStringLiteral("plan_name"), path);
    const auto planCode = state.requireString(object, QStringLiteral("plan_code"), path);
    const auto ownerId = JSONRecordFields::requireInteger(state, object, QStringLiteral("owner_id"), path);
    // This check must precede the dereferences below: a failed read leaves its optional empty and
    // the state failed.
    if (state.failed())
        return std::nullopt;
    return Organization{*id, *hashid, *limits, *planName, *planCode, *ownerId};
}
