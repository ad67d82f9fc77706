// Account, settings and organisation endpoints of the REST client.
#include "service/VSKAPIv5.h"

#include "foundation/JSONDecoding.h"
#include "foundation/VeskPath.h"
#include "foundation/VeskPreferences.h"
#include "platform/BuildInfo.h"
#include "service/APIPath.h"
#include "service/APIQuery.h"
#include "service/EndpointAnswer.h"
#include "service/EndpointCall.h"
#include "service/SessionData.h"
#include "service/VSKError.h"
#include "service/VeskAccountController.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// An empty completion is allowed, so a caller may start a request without asking for its outcome.
// The calls here give it exactly one value: a dictionary on success or an error on failure.
void complete(const VSKAPIv5::DictionaryCompletion& completion, std::optional<QVariantMap> dictionary,
              std::optional<PlatformError> error)
{
    if (completion)
        completion(std::move(dictionary), std::move(error));
}

// The organisations under "data" → "organizations", each an object.
std::optional<QVariantList> organizationsIn(const QByteArray& body, QString* problem)
{
    // One state serves all the steps below. A step runs only if the one before it gave a value,
    // and the state's description becomes the caller's problem text, so problem must not be null.
    JSONDecoding state;
    const auto root = JSONDecoding::parseObject(body, state);
    const auto data = root ? state.requireObject(*root, QStringLiteral("data"), QString()) : std::nullopt;
    const auto list = data
                          ? state.requireArray(*data, QStringLiteral("organizations"), QStringLiteral("data"))
                          : std::nullopt;
    // A list that is present but empty passes through as an empty result, which the caller can
    // tell apart from a failure.
    if (list) {
        QVariantList organizations;
        for (qsizetype i = 0; i < list->size(); ++i) {
            if (!list->at(i).isObject()) {
                // One entry of the wrong type rejects the whole answer instead of being skipped. A
                // text as the third entry is reported at data.organizations[2].
                state.fail(JSONDecoding::Failure::TypeMismatch,
                           QStringLiteral("data.organizations[%1]").arg(i),
                           QStringLiteral("Expected an object"));
                break;
            }
            organizations.append(list->at(i).toObject().toVariantMap());
        }
        // Without this test, a list cut short by the break above would be returned as if it were
        // complete.
        if (!state.failed())
            return organizations;
    }
    *problem = state.description();
    return std::nullopt;
}
} // namespace

// Serves both a fresh sign-in and a refresh of the current account. A given token replaces the
// stored one first; without one the stored token is used. On success the session is written to the
// preferences before the completion gets the account dictionary, so the completion already sees
// the new user and organisation.
void VSKAPIv5::logInWith(const std::optional<QString>& token, bool update, DictionaryCompletion completion)
{
    // The request must carry the new token.
    if (token)
        setToken(*token);
    const auto request =
        EndpointCall::request(*this, QStringLiteral("/api/v4/account"), QStringLiteral("GET"));
    if (!request) {
        complete(completion, std::nullopt, APIError::make(APIErrorCode::invalidURL));
        return;
    }
    // A fresh sign-in asks as the user, not as the organisation chosen before.
    if (!update)
        VeskPreferences::setCurrentOrganizationId(QString());

    // The failure handler only passes the error on. It restores neither the earlier token nor an
    // organisation cleared above.
    EndpointCall::send(
        *this, *request, std::nullopt, EndpointCall::FailureLog::Logged,
        {__FILE__, "logInWith(token:update:completion:)", __LINE__}, &SessionData::decode,
        [completion](const PlatformError& error) { complete(completion, std::nullopt, error); },
        [this, completion](const SessionData& session) {
            // The token in the answer takes over from the one the request was sent with.
            setToken(session.jwt);
            // Signing in again as the same user keeps the caches, while another id than the last
            // one clears them. The comparison runs before this session's id is stored below.
            if (VeskPreferences::lastUserId() != session.id)
                VeskPath::clearCaches();
            // If the answer names no organisation, the preference is left as it is, so a refresh
            // does not lose the organisation already chosen.
            if (session.last_accessed_org_hashid)
                VeskPreferences::setCurrentOrganizationId(*session.last_accessed_org_hashid);
            VeskPreferences::setCurrentUserId(session.id);
            complete(completion, session.accountDictionary(), std::nullopt);
        });
}

// A second name that only forwards, like the other WithCompletion and similar variants; changes in
// behaviour belong in the method it calls.
void VSKAPIv5::logInWithToken(const std::optional<QString>& token, bool update,
                              DictionaryCompletion completion)
{
    logInWith(token, update, std::move(completion));
}

// Reads the answer by hand, so that a body that does not parse is reported through VSKError with
// no underlying error. A failure found before parsing goes to the completion without that report.
void VSKAPIv5::getPusherSettings(DictionaryCompletion completion)
{
    const QUrl base = endpointURL(QStringLiteral("/api/v4/settings"));
    if (!base.isValid()) {
        complete(completion, std::nullopt, APIError::make(APIErrorCode::invalidURL));
        return;
    }
    QUrl url = APIQuery::appending(base, QStringLiteral("client"), QStringLiteral("mac"));
    const QVariant version = BuildInfo::infoValue(QStringLiteral("CFBundleShortVersionString"));
    // With no version text in the build info, the query item is left out rather than sent empty.
    if (version.typeId() == QMetaType::QString)
        url = APIQuery::appending(url, QStringLiteral("version"), version.toString());
    HttpRequest request = defaultRequest(url);
    request.method = QStringLiteral("GET");

    handOffWithStatus(request, std::nullopt, JobPriority::High,
                      [request, completion](std::optional<QByteArray> body, int status,
                                            std::optional<PlatformError> error) {
                          // Has to come before the parsing, which dereferences body and relies on
                          // a missing one having been caught here.
                          if (const auto failure = EndpointAnswer::failure(body, status, error)) {
                              complete(completion, std::nullopt, failure);
                              return;
                          }
                          JSONDecoding state;
                          const auto settings = JSONDecoding::parseObject(*body, state);
                          if (!settings) {
                              // Reported as the settings' own failure, without the parser's error.
                              VSKError::errorWithError(
                                  std::nullopt, request,
                                  VSKError::location(__FILE__, "getPusherSettings(completion:)", __LINE__));
                              complete(completion, std::nullopt,
                                       EndpointAnswer::decodeError(state.description()));
                              return;
                          }
                          complete(completion, settings->toVariantMap(), std::nullopt);
                      });
}

void VSKAPIv5::getPusherSettingsWithCompletion(DictionaryCompletion completion)
{
    getPusherSettings(std::move(completion));
}

// Hands over the organisations as a list of maps, as organizationsIn read them.
void VSKAPIv5::getUserOrganizations(ListCompletion completion)
{
    auto finish = [completion](std::optional<QVariantList> list, std::optional<PlatformError> error) {
        if (completion)
            completion(std::move(list), std::move(error));
    };
    // Checked before the request is built, so without a valid account nothing is sent and the
    // completion runs before this method returns.
    if (!VeskAccountController::sharedController().hasValidAccount()) {
        finish(std::nullopt, APIError::make(APIErrorCode::notAuthenticated));
        return;
    }
    const auto request =
        EndpointCall::request(*this, QStringLiteral("/api/v5/organizations"), QStringLiteral("GET"));
    if (!request) {
        finish(std::nullopt, APIError::make(APIErrorCode::invalidURL));
        return;
    }

    // organizationsIn acts as the decoder: its list goes to the last handler, and its problem text
    // describes an answer that could not be read.
    EndpointCall::send(
        *this, *request, std::nullopt, EndpointCall::FailureLog::Quiet,
        {__FILE__, "getUserOrganizationsWithCompletion:", __LINE__}, &organizationsIn,
        [finish](const PlatformError& error) { finish(std::nullopt, error); },
        [finish](QVariantList organizations) { finish(std::move(organizations), std::nullopt); });
}

void VSKAPIv5::getUserOrganizationsWithCompletion(ListCompletion completion)
{
    getUserOrganizations(std::move(completion));
}

// Looks up one organisation by putting orgId at the end of the path. Unlike getUserOrganizations,
// it does not check for a valid account first.
void VSKAPIv5::getUserOrganization(const QString& orgId, DictionaryCompletion completion)
{
    const auto request = EndpointCall::request(
        *this, APIPath::join(QStringLiteral("/api/v4/organizations/"), orgId), QStringLiteral("GET"));
    if (!request) {
        complete(completion, std::nullopt, APIError::make(APIErrorCode::invalidURL));
        return;
    }

    EndpointCall::sendForDictionary(*this, *request, std::nullopt, EndpointCall::FailureLog::Quiet,
                                    {__FILE__, "getUserOrganizationWithOrgId:completion:", __LINE__},
                                    std::move(completion));
}

void VSKAPIv5::getUserOrganizationWithOrgId(const QString& orgId, DictionaryCompletion completion)
{
    getUserOrganization(orgId, std::move(completion));
}
