/*
 * Decodes the whole request-link answer from bytes: one JSONDecoding is created here and passed
 * through "data" and the levels below it, so its description can explain a failure at whichever
 * level it happened.
 */
#include "service/RequestVideo.h"

#include "foundation/JSONDecoding.h"

std::optional<RequestVideo> RequestVideo::decode(const QByteArray& body, QString* problem)
{
    JSONDecoding state;
    std::optional<RequestVideo> answer;
    if (const auto root = JSONDecoding::parseObject(body, state)) {
        if (const auto data = state.requireObject(*root, QStringLiteral("data"), QString())) {
            if (const auto decoded = RequestVideoData::decode(*data, state, QStringLiteral("data")))
                answer = RequestVideo{*decoded};
        }
    }
    // The problem text is written only on failure and only when the caller passed a pointer; after
    // a success it keeps its former value.
    if (!answer && problem)
        *problem = state.description();
    return answer;
}

QJsonObject RequestVideo::toJson() const
{
    return QJsonObject{{QStringLiteral("data"), data.toJson()}};
}
