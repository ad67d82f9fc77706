/*
 * Reads a token refresh answer from JSON into a TokenRefresh. One JSONDecoding collects failures
 * across the reads, so they run on to a single check just before the return. A nested object is
 * looked up only when its parent was found.
 */
#include "service/TokenRefresh.h"

#include "foundation/JSONDecoding.h"

std::optional<TokenRefresh> TokenRefresh::decode(const QByteArray& body, QString* problem)
{
    JSONDecoding state;
    TokenRefresh answer;
    auto failed = [&]() -> std::optional<TokenRefresh> {
        if (problem)
            *problem = state.description();
        return std::nullopt;
    };
    const auto root = JSONDecoding::parseObject(body, state);
    if (!root)
        return failed();
    // The meta object may be absent, but once present it must hold a number in "version":
    // {"meta":{}} fails the whole answer.
    if (const auto meta = state.optionalObject(*root, QStringLiteral("meta"), QString())) {
        const auto version = state.requireNumber(*meta, QStringLiteral("version"), QStringLiteral("meta"));
        if (version)
            answer.meta = Meta{float(*version)};
    }
    const auto data = state.requireObject(*root, QStringLiteral("data"), QString());
    const auto refresh =
        data ? state.requireObject(*data, QStringLiteral("refresh_token"), QStringLiteral("data"))
             : std::nullopt;
    const auto attributes = refresh ? state.requireObject(*refresh, QStringLiteral("attributes"),
                                                          QStringLiteral("data.refresh_token"))
                                    : std::nullopt;
    if (attributes) {
        const QString path = QStringLiteral("data.refresh_token.attributes");
        const auto access = state.requireString(*attributes, QStringLiteral("access_token"), path);
        const auto token = state.requireString(*attributes, QStringLiteral("token"), path);
        if (access && token)
            answer.data.refreshToken.attributes = Tokens{*access, *token};
    }
    answer.token = state.optionalString(*root, QStringLiteral("token"), QString());
    // A failed read leaves the defaults in place, such as empty token strings, so the answer must
    // not be returned before this check.
    if (state.failed())
        return failed();
    return answer;
}
