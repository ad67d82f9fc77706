#pragma once

#include "service/ReportServiceClient.h"

#include <QList>
#include <QString>

#include <memory>

class VSKAccount;

// Whether the previous run ended without quitting, and the report of it.
// Each run leaves a marker file while it runs and removes it when it quits;
// a marker found at start means the previous run crashed or was killed. The
// report goes to the usage and crash report service with the attachments
// "userDetails.log" (when an account was used last) and "output.log".
// Main thread only.
class CrashReports
{
public:
    static constexpr const char* Domain = "Kivra.Crash";

    // The marker in the application's state folder ("Kivra/running").
    static QString defaultMarkerPath();

    explicit CrashReports(QString markerPath = defaultMarkerPath());

    // At start: notes whether the previous run left its marker, then sets
    // this run's. Calling it again changes nothing.
    void begin();
    bool previousSessionCrashed() const { return m_crashed; }
    // At a clean quit: removes this run's marker.
    void end();

    // The report's attachments, in order: "userDetails.log" ("Email: ..." and
    // "UID: ..." joined by "\r\n") when there is an account, then "output.log"
    // with the given log text.
    static QList<ReportServiceClient::Attachment>
    attachments(const std::shared_ptr<VSKAccount>& lastUsedAccount, const QString& outputLog);

    // Sends the report of a crashed previous run (every one is processed);
    // nothing when the previous run quit cleanly. Answers whether one went.
    bool sendReportOfPreviousSession(const std::shared_ptr<VSKAccount>& lastUsedAccount,
                                     const QString& outputLog) const;

private:
    QString m_markerPath;
    bool m_begun = false;
    bool m_crashed = false;
};
