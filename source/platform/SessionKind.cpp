/*
 * Classifies the desktop session from environment variables, keeps the answer for the process, and
 * can steer Qt's platform choice by it.
 */
#include "platform/SessionKind.h"

SessionKind::Kind SessionKind::detect(const QProcessEnvironment& environment)
{
    // Checked first, so it wins even when XDG_SESSION_TYPE says x11; an empty value counts as
    // unset.
    if (!environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
        return Wayland;
    if (environment.value(QStringLiteral("XDG_SESSION_TYPE"))
            .compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0)
        return Wayland;
    return X11;
}

SessionKind::Kind SessionKind::current()
{
    static const Kind kind = detect(QProcessEnvironment::systemEnvironment());
    return kind;
}

QString SessionKind::name(Kind kind)
{
    return kind == Wayland ? QStringLiteral("Wayland") : QStringLiteral("X11");
}

void SessionKind::preferX11Platform()
{
    if (current() == Wayland && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}
