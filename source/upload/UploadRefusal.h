#pragma once

#include "VSKError.h"

#include <QString>

#include <optional>

// A refusal of an upload by the service (HTTP 422): the file breaks a rule of
// the account or its plan, and sending it again cannot change that. Read from
// the failed request's body: {"code": "upgrade", "message": ...} asks for a
// plan upgrade, {"errors": [...]} or {"message": ...} explain the refusal.
class UploadRefusal
{
public:
    static constexpr qint64 Status = 422;
    static inline const QString UnexplainedText = QStringLiteral("The service refused the file (422).");

    // The refusal the error carries; none for any other failure.
    static std::optional<UploadRefusal> of(const VSKError& error);

    // The service's own words; empty when it gave none.
    QString serviceText() const { return m_serviceText; }
    // What the user reads: the service's words, else UnexplainedText.
    QString text() const;
    bool requiresUpgrade() const { return m_requiresUpgrade; }
    // The API client has shown the service's words already (its upgrade
    // prompt, or its notice of the refusal), so the upload adds nothing.
    bool isShownByTheClient() const;

private:
    QString m_serviceText;
    bool m_requiresUpgrade = false;
};
