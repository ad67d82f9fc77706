#pragma once

#include <QByteArray>
#include <QString>

class QProcess;

// What a child process wrote into one of its pipes, as text for a log line or
// an error: the bytes decoded as UTF-8 with the line breaks at both ends cut
// off. A null QString when they are not valid UTF-8 or nothing is left.
class PipeText
{
public:
    static QString errorString(const QByteArray& bytes);
    // Reads what is left of the process's error output.
    static QString errorString(QProcess& process);
};
