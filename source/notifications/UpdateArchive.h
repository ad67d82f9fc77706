#pragma once

#include <QString>
#include <QStringList>

// Unpacks an update archive with /usr/bin/unzip, refusing archives whose
// entries or links lead out of the target folder. A refused or failed unpack
// leaves the folder empty. Runs on the calling thread (the update queue);
// every child process has a time limit.
class UpdateArchive
{
public:
    static constexpr int ListTimeoutMs = 30000;
    static constexpr int UnpackTimeoutMs = 300000;

    struct Result
    {
        bool ok = false;
        QString error;
    };

    // Unpacks into folder (made when missing); ok when unzip ended with 0 and
    // nothing leads out.
    static Result unpack(const QString& archivePath, const QString& folder);
    // An entry name that stays inside the folder it is unpacked into.
    static bool isSafeEntryName(const QString& name);
    // A link target that, seen from the link inside root, stays inside root.
    static bool linkStaysInside(const QString& root, const QString& linkPath, const QString& target);

private:
    static Result listEntries(const QString& archivePath, QStringList& names);
    static Result checkLinks(const QString& folder);
    static void emptyFolder(const QString& folder);
};
