#pragma once

#include "foundation/PlatformError.h"
#include "service/HttpRequest.h"
#include "service/VSKJSONCollection.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

// Reads the older client's answers: every answer becomes a VSKJSONCollection
// made from the JSON's "collection" value (an empty collection when there is
// none or the body does not parse). Only answers of status 200 to 299 with the
// content type "application/vnd.collection+json" or "application/json" (or no
// body at all) are accepted; anything else comes with an error.
class VSKJSONResponseSerializer
{
public:
    struct Result
    {
        VSKJSONCollection collection;
        std::optional<PlatformError> error;
    };

    static QStringList acceptableContentTypes();
    static Result responseObject(const HttpResponse& response, const QByteArray& body);

    // Error domain of answers that are refused (status or content type).
    static inline const QString ErrorDomain = QStringLiteral("Kivra.ResponseSerialization");
};
