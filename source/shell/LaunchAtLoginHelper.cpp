/*
 * Keeps the launch-at-login state in one autostart file, with no copy in memory: isEnabled() reads
 * the file each time and setEnabled() writes or removes it, both at the path from
 * autostartFilePath(). A change made to the file by the desktop or the user is therefore seen at
 * the next call.
 */
#include "shell/LaunchAtLoginHelper.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdio>

namespace {
QString trueFalse(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

void LaunchAtLoginHelper::launchAtLoginWithEnable(bool enable)
{
    std::fprintf(stdout, " Launch at login %s\n", qPrintable(trueFalse(isEnabled())));
    setEnabled(enable);
    // Read again from the file instead of echoing the argument, so a failed change shows as an
    // unchanged state.
    std::fprintf(stdout, " Launch at login %s\n", qPrintable(trueFalse(isEnabled())));
    std::fflush(stdout);
}

QString LaunchAtLoginHelper::autostartFilePath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value is ignored like an empty one; used as it is, it would make the file's place
    // depend on the working directory.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/kivra.desktop");
}

// Works character by character, so a backslash added for one character is never escaped again. For
// example, /opt/a$b%/kivra becomes "/opt/a\\$b%%/kivra", and a single backslash in the path
// becomes four.
QString LaunchAtLoginHelper::execValue(const QString& executable)
{
    QString quoted;
    for (const QChar c : executable) {
        if (c == u'"' || c == u'`' || c == u'$')
            quoted += QStringLiteral("\\\\") + c; // \" after the string escaping
        else if (c == u'\\')
            quoted += QStringLiteral("\\\\\\\\"); // \\ after the string escaping
        else if (c == u'%')
            quoted += QStringLiteral("%%");
        else
            quoted += c;
    }
    return u'"' + quoted + u'"';
}

// A file that is missing or can't be opened counts as off. Otherwise the entry is on unless a
// Hidden line says otherwise, so a file without such a line is on.
bool LaunchAtLoginHelper::isEnabled()
{
    QFile file(autostartFilePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'[')) {
            // Each group header switches the flag, so a Hidden key in another group, such as a
            // desktop action, has no effect.
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // The position must be above 0 so that a key stands before the "=". Blanks around it are
        // allowed, as in "Hidden = true", but the value is compared case-sensitively.
        if (eq > 0 && line.left(eq).trimmed() == QStringLiteral("Hidden") &&
            line.mid(eq + 1).trimmed() == QStringLiteral("true"))
            return false;
    }
    return true;
}

bool LaunchAtLoginHelper::setEnabled(bool enable)
{
    const QString path = autostartFilePath();
    if (!enable) {
        // Already absent is the state asked for, so it counts as success, not as a failed removal.
        if (!QFileInfo::exists(path))
            return true;
        const bool removed = QFile::remove(path);
        if (!removed)
            Log::error(QStringLiteral("[launch at login] could not remove %1").arg(path));
        return removed;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        Log::error(QStringLiteral("[launch at login] could not make the autostart folder"));
        return false;
    }
    // Writes to a temporary file that replaces the entry only at commit(), so a failure leaves the
    // old entry whole. The replacement is complete, so enabling also drops an earlier Hidden line.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        Log::error(QStringLiteral("[launch at login] could not write %1").arg(path));
        return false;
    }
    const QString executable = QCoreApplication::applicationFilePath();
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=Kivra\n");
    text += QStringLiteral("Exec=%1\n").arg(execValue(executable));
    text += QStringLiteral("Icon=kivra\n");
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    file.write(text.toUtf8());
    // A failed write is remembered by QSaveFile and makes commit() fail, so this one check covers
    // the write above too.
    if (!file.commit()) {
        Log::error(QStringLiteral("[launch at login] could not write %1").arg(path));
        return false;
    }
    return true;
}
