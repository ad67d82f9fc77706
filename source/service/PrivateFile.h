#pragma once

#include <QByteArray>
#include <QString>

// Files only their owner may read: written atomically (a complete new file
// replaces the old one) and given mode 0600 before any byte goes in, so they never
// exist with wider rights.
class PrivateFile
{
public:
    // False, with the reason in `error`, when the file could not be written; the
    // old file is then left as it was.
    static bool write(const QString& path, const QByteArray& data, QString& error);
};
