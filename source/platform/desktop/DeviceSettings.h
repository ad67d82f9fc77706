#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// The desktop's settings for the sound devices and the cameras: the first
// settings program of the kind that is installed, started on its own. Without
// one (or when it does not start) a short alert names what to install. Main
// thread.
class DeviceSettings
{
public:
    enum class Kind
    {
        Sound,
        Camera
    };
    struct Program
    {
        QString program;
        QStringList arguments;
    };

    // The programs tried, in order.
    static QList<Program> candidates(Kind kind);
    // The first candidate found on the PATH.
    static std::optional<Program> installed(Kind kind);
    // What to install when none is, in a sentence.
    static QString installAdvice(Kind kind);
    // Starts the installed program; else shows the advice over the parent's
    // window. Answers whether a program started.
    static bool open(Kind kind, QWidget* parent);
};
