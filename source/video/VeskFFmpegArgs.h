#pragma once

#include <QString>
#include <QStringList>

// An ordered ffmpeg argument list, handed to the process one element per
// argument (no shell, no quoting). Every list of the application starts with
// "-hide_banner" and "-y", so a new list holds those two.
class VeskFFmpegArgs
{
public:
    VeskFFmpegArgs();

    // Appends "-loglevel" and the level unless "-loglevel" is in the list
    // already (then only the already-set note goes to the standard output).
    void setLogLevel(const QString& level);
    // Whether the text equals an element of the list, flag or value alike; the
    // first match writes "<text> already set." to the standard output.
    bool isAlreadySet(const QString& text) const;

    void append(const QString& argument) { m_arr.append(argument); }
    void append(const QStringList& arguments) { m_arr.append(arguments); }

    const QStringList& arr() const { return m_arr; }
    void setArr(QStringList arguments) { m_arr = std::move(arguments); }
    // The elements joined by single spaces, for log lines.
    QString description() const;

private:
    QStringList m_arr;
};
