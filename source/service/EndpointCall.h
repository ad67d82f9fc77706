#pragma once

#include "foundation/JSONDecoding.h"
#include "foundation/PlatformError.h"
#include "platform/JobDescription.h"
#include "service/EndpointAnswer.h"
#include "service/HttpRequest.h"
#include "service/VSKAPIv5.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

// The road most endpoint operations of VSKAPIv5 share: an address under the
// service, a request at priority high through handOffWithStatus, an answer
// that fails by EndpointAnswer::failure, and a body decoded into a record. A
// body that does not decode is reported through errorHandler and fails with
// decodeError. What an operation does besides stays with the operation.
class EndpointCall
{
public:
    // Where a body that did not decode is reported from (VSKError::location).
    struct Site
    {
        const char* file;
        const char* operation;
        int line;
    };
    // Whether a failed answer is logged as an "[api]" error before it fails.
    enum class FailureLog
    {
        Quiet,
        Logged
    };
    using Fail = std::function<void(const PlatformError& error)>;

    // The request for a path under the service address; none when the path is
    // none or no valid address results.
    static std::optional<HttpRequest> request(const VSKAPIv5& client, const std::optional<QString>& path,
                                              const QString& method);

    // Decoders that give their account of a failure as text, or keep it in a
    // JSONDecoding state, as one shape: a record or none, and the account.
    template <typename Record>
    static auto decoder(std::optional<Record> (*decode)(const QByteArray&, QString*))
    {
        return [decode](const QByteArray& body, QString* problem) { return decode(body, problem); };
    }
    template <typename Record>
    static auto decoder(std::optional<Record> (*decode)(const QByteArray&, JSONDecoding&))
    {
        return [decode](const QByteArray& body, QString* problem) {
            JSONDecoding state;
            auto record = decode(body, state);
            if (!record)
                *problem = state.description();
            return record;
        };
    }

    // Hands the request off; on the answer's thread, exactly one of fail (the
    // answer's failure, or decodeError) and succeed (the record, and the body
    // when succeed takes it) runs.
    template <typename Decode, typename Succeed>
    static void send(VSKAPIv5& client, const HttpRequest& request, std::optional<QVariantMap> parameters,
                     FailureLog log, Site site, Decode decode, Fail fail, Succeed succeed)
    {
        client.handOffWithStatus(
            request, std::move(parameters), JobPriority::High,
            [&client, request, log, site, decode, fail, succeed](std::optional<QByteArray> body, int status,
                                                                 std::optional<PlatformError> error) {
                if (failed(body, status, error, log, fail))
                    return;
                QString problem;
                auto record = decode(*body, &problem);
                if (!record) {
                    reportUndecodable(client, request, problem, site, fail);
                    return;
                }
                if constexpr (std::is_invocable_v<Succeed, decltype(std::move(*record)), const QByteArray&>)
                    succeed(std::move(*record), *body);
                else
                    succeed(std::move(*record));
            });
    }

    // send for an answer that must be one JSON object, handed over as a
    // dictionary; the completion may be empty.
    static void sendForDictionary(VSKAPIv5& client, const HttpRequest& request,
                                  std::optional<QVariantMap> parameters, FailureLog log, Site site,
                                  VSKAPIv5::DictionaryCompletion completion);

private:
    // Whether the answer failed; when it did, it is logged as asked and fail ran.
    static bool failed(const std::optional<QByteArray>& body, int status,
                       const std::optional<PlatformError>& error, FailureLog log, const Fail& fail);
    static void reportUndecodable(VSKAPIv5& client, const HttpRequest& request, const QString& problem,
                                  Site site, const Fail& fail);
};
