/*
 * Decodes the account answer into a SessionData and flattens that into the map the account is
 * built from. All fields are read through one JSONDecoding state, which collects failures, so
 * decode() can read a run of fields and check once before it fills in the required ones.
 * accountDictionary() starts from the user's own plan and limits and lets the organisation used
 * last replace them.
 */
#include "service/SessionData.h"

#include "foundation/JSONDecoding.h"
#include "foundation/JSONRecordFields.h"

std::optional<SessionData> SessionData::decode(const QByteArray& body, QString* problem)
{
    JSONDecoding state;
    // Each failing exit goes through here, so the caller's problem text is written whenever it
    // asked for one.
    auto failed = [&]() -> std::optional<SessionData> {
        if (problem)
            *problem = state.description();
        return std::nullopt;
    };
    const auto root = JSONDecoding::parseObject(body, state);
    if (!root)
        return failed();

    SessionData session;
    const QString top;
    // The required values stay optionals until the state has been checked; the optional fields can
    // go straight into the session.
    const auto jwt = state.requireString(*root, QStringLiteral("jwt"), top);
    const auto gif =
        JSONRecordFields::requireInteger(state, *root, QStringLiteral("gif_recording_limit"), top);
    const auto recording =
        JSONRecordFields::requireInteger(state, *root, QStringLiteral("recording_limit"), top);
    session.last_accessed_org_hashid =
        state.optionalString(*root, QStringLiteral("last_accessed_org_hashid"), top);
    const auto confirmed = state.requireBool(*root, QStringLiteral("confirmed"), top);
    const auto dashboard = JSONRecordFields::requireURL(state, *root, QStringLiteral("dashboard_url"), top);
    const auto email = state.requireString(*root, QStringLiteral("email"), top);
    const auto planName = state.requireString(*root, QStringLiteral("plan_name"), top);
    const auto id = JSONRecordFields::requireInteger(state, *root, QStringLiteral("id"), top);
    session.specific_users = state.optionalStringList(*root, QStringLiteral("specific_users"), top);
    const auto organizations = state.requireArray(*root, QStringLiteral("organizations"), top);
    if (organizations) {
        // The loop ends at the first failure, since an answer with one bad organisation is refused
        // as a whole.
        for (qsizetype i = 0; i < organizations->size() && !state.failed(); ++i) {
            // The index goes into the path, so a failure in the third element is reported under
            // "organizations[2]".
            const QString path = QStringLiteral("organizations[%1]").arg(i);
            const QJsonValue element = organizations->at(i);
            if (!element.isObject()) {
                // A null element is reported as a missing value, any other non-object as a wrong
                // type.
                state.fail(element.isNull() ? JSONDecoding::Failure::ValueNotFound
                                            : JSONDecoding::Failure::TypeMismatch,
                           path, QStringLiteral("Expected an object"));
                break;
            }
            if (const auto organization = Organization::decode(element.toObject(), state, path))
                session.organizations.append(*organization);
        }
    }
    // The dereferences below rely on this check: each require call must have marked the state as
    // failed if it returned nothing.
    if (state.failed())
        return failed();

    session.jwt = *jwt;
    session.gif_recording_limit = *gif;
    session.recording_limit = *recording;
    session.confirmed = *confirmed;
    session.dashboard_url = *dashboard;
    session.email = *email;
    session.plan_name = *planName;
    session.id = *id;
    return session;
}

QVariantMap SessionData::accountDictionary() const
{
    // The dashboard address goes in as fully encoded text, not as a QUrl.
    QVariantMap account{
        {QStringLiteral("jwt"), jwt},
        {QStringLiteral("gif"), gif_recording_limit},
        {QStringLiteral("recording"), recording_limit},
        {QStringLiteral("dashboard"), dashboard_url.toString(QUrl::FullyEncoded)},
        {QStringLiteral("confirmed"), confirmed},
        {QStringLiteral("email"), email},
        {QStringLiteral("plan_name"), plan_name},
        {QStringLiteral("id"), id},
    };
    // Without an organisation used last, the user's own values stand and "plan_code" is absent.
    if (!last_accessed_org_hashid)
        return account;
    for (const Organization& organization : organizations) {
        if (organization.hashid != *last_accessed_org_hashid)
            continue;
        // insert() replaces the value under an existing key: with a user limit of 300 and a
        // matching organisation's 900, "recording" becomes 900. The loop runs on after a match, so
        // a later organisation with the same hashid would replace these again.
        account.insert(QStringLiteral("recording"), organization.limits.max_video_length);
        account.insert(QStringLiteral("gif"), organization.limits.gif_length);
        account.insert(QStringLiteral("plan_name"), organization.plan_name);
        account.insert(QStringLiteral("plan_code"), organization.plan_code);
    }
    return account;
}
