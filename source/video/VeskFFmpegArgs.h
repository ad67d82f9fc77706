#pragma once

#include <QString>
#include <QStringList>

// An ordered ffmpeg argument list; it starts with "-hide_banner" and "-y".
class VeskFFmpegArgs
{
public:
    VeskFFmpegArgs();

    // Appends "-loglevel" and the level unless a log level is set already
    // (then only a note goes to the standard output).
    void setLogLevel(const QString& level);
    void append(const QString& argument) { m_arr.append(argument); }
    void append(const QStringList& arguments) { m_arr.append(arguments); }

    const QStringList& arr() const { return m_arr; }
    // The arguments as one line of text, for log lines.
    QString description() const;

private:
    QStringList m_arr;
};
