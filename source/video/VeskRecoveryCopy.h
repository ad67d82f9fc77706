#pragma once

#include <QString>

// The copy of a movie kept in the recovery folder (VeskPath::recoveryOVDirectory)
// under its drop's name before the movie is uploaded into the drop. The file
// name is one path component of the drop's name, so a name from the service
// never reaches outside that folder.
class VeskRecoveryCopy
{
public:
    VeskRecoveryCopy() = delete;

    // The copy's file name: the last path component of the drop's name; empty
    // when that is empty, "." or "..", or the name holds a NUL.
    static QString fileNameForDropName(const QString& dropName);
    // Whether the path lies in the recovery folder (its path is part of it).
    static bool isInRecoveryFolder(const QString& moviePath);

    enum class Result
    {
        Copied,
        NoName,
        Failed
    };
    // Copies the movie there, replacing a file of that name. `destination`
    // gets the copy's path; `error` the reason of a failure. A movie that is
    // that file already is left as it is and counts as copied.
    static Result copyIntoRecoveryFolder(const QString& moviePath, const QString& dropName,
                                         QString* destination, QString* error);
};
