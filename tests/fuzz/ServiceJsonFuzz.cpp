// The service's JSON answers: drops and lists of drops, collections, the
// session and token answers, plans, the older client's drop dictionaries, and
// the body of a refusal as the error the user is shown.
#include "fuzz/FuzzTarget.h"

#include "drops/Collection.h"
#include "drops/Drop.h"
#include "drops/VSKDrop.h"
#include "foundation/JSONDecoding.h"
#include "service/SessionData.h"
#include "service/TokenRefresh.h"
#include "service/VSKError.h"
#include "service/VSKPlanAnswer.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

QList<QByteArray> seeds()
{
    return {
        QByteArrayLiteral(
            "{\"slug\":\"abc\",\"name\":\"shot.png\",\"created_at\":\"2024-01-01T00:00:00Z\","
            "\"updated_at\":\"2024-01-01T00:00:00Z\",\"item_type\":\"image\",\"view_counter\":3,"
            "\"remote_url\":\"https://example.com/r\",\"source\":\"mac\",\"thumbnail_url\":\"https://e/t\","
            "\"collections\":[],\"favorite\":false,\"share_url\":\"https://e/s\",\"user_id\":7,"
            "\"items\":[],\"security\":{\"password\":false}}"),
        QByteArrayLiteral("[{\"slug\":\"a\"},{\"id\":1,\"name\":\"Work\",\"drops_count\":2}]"),
        QByteArrayLiteral("{\"data\":{\"jwt\":\"x.y.z\",\"refresh_token\":\"r\",\"expires_in\":3600}}"),
        QByteArrayLiteral("{\"errors\":[\"Name has already been taken\"],\"code\":\"upgrade\"}"),
        QByteArrayLiteral(
            "{\"items\":[{\"name\":\"pro\",\"price\":5}],\"limits\":[{\"name\":\"videos\",\"value\":"
            "25}],\"errors\":[{\"code\":401,\"message\":\"no\"}]}"),
    };
}

} // namespace

// Answers are decoded in time linear in their size.
KIVRA_FUZZ_LIMITS_WITH_SEEDS(1, 1024, seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = kivraFuzzBytes(data, size);
    {
        JSONDecoding state;
        const auto drop = Drop::fromJSON(body, state);
        // A failed decoding says where.
        if (!drop && state.failed() && state.description().isEmpty())
            __builtin_trap();
    }
    JSONDecoding drops;
    Drop::listFromJSON(body, drops);
    JSONDecoding collection;
    Collection::fromJSON(body, collection);
    JSONDecoding collections;
    Collection::listFromJSON(body, collections);
    // A refusal: its message is the first of "errors", else the body's text,
    // else the status's own words, ending in a full stop.
    const VSKError refusal = VSKError::initWithApiError(PlatformError{
        PlatformError::UrlDomain,
        PlatformError::UrlBadServerResponse,
        {{VSKError::FailingResponseStatusKey, 422}, {VSKError::FailingResponseDataKey, QByteArray(body)}},
        QStringLiteral("Request failed: 422")});
    if (refusal.statusCode() != 422 || refusal.message().isEmpty() ||
        !refusal.message().endsWith(QLatin1Char('.')))
        __builtin_trap();
    SessionData::decode(body);
    TokenRefresh::decode(body);
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        VSKDrop::fromJSONObject(document.object());
        const QVariantMap map = document.object().toVariantMap();
        VSKPlanAnswer::read(map, VSKPlanAnswer::Limits::Optional);
        VSKPlanAnswer::read(map, VSKPlanAnswer::Limits::Expected);
    }
    return 0;
}
