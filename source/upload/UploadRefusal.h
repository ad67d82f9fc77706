#pragma once

#include "foundation/PlatformError.h"
#include "service/VSKError.h"

#include <QString>

#include <optional>

// A refusal of an upload by the service: an answer 4xx says the file breaks a
// rule of the account or its plan (422, 413 too large, 400, ...), and sending
// it again cannot change that. Answers a retry can mend are no refusal: 401
// (signed in again), 408 and 429 (asked later), like 5xx and network failures.
// Read from the failed request's body: {"code": "upgrade", "message": ...}
// asks for a plan upgrade, {"errors": [...]} or {"message": ...} explain it.
class UploadRefusal
{
public:
    // The refusal whose body the client reads and tells the user itself.
    static constexpr qint64 ExplainedByTheClientStatus = 422;
    static inline const QString UnexplainedText = QStringLiteral("The service refused the file (%1).");

    // The refusal the error carries; none for any other failure.
    static std::optional<UploadRefusal> of(const VSKError& error);
    static std::optional<UploadRefusal> of(const PlatformError& error);
    // Whether an answer with that HTTP status refuses the file for good.
    static bool isRefusalStatus(qint64 status);

    qint64 status() const { return m_status; }
    // The service's own words; empty when it gave none.
    QString serviceText() const { return m_serviceText; }
    // What the user reads: the service's words, else UnexplainedText.
    QString text() const;
    bool requiresUpgrade() const { return m_requiresUpgrade; }
    // The API client has shown the service's words already (its upgrade
    // prompt, its notice of the refusal, or its "Access denied"), so the
    // upload adds nothing.
    bool isShownByTheClient() const;

private:
    static std::optional<UploadRefusal> of(qint64 status, const std::optional<PlatformError>& inner);

    qint64 m_status = 0;
    QString m_serviceText;
    bool m_requiresUpgrade = false;
};
