#pragma once

#include <QString>

// Copies a file in pieces of 1 MiB to a temporary file beside the target,
// which replaces the target only once every byte is written; a failed copy
// leaves the target as it was. A copy still running while the application
// ends is given up.
class StreamedFileCopy
{
public:
    StreamedFileCopy() = delete;

    // False (with the reason in `error`, when given) when the source cannot be
    // read or the target cannot be written.
    static bool copy(const QString& from, const QString& to, QString* error = nullptr);
};
