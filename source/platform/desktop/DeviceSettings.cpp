/*
 * Looks for a settings program in a fixed order of preference, starts the first one installed as a
 * detached process, and falls back to a message box. The choice between sound and camera runs
 * through all the functions; nothing is remembered between calls, so a program installed meanwhile
 * is found the next time.
 */
#include "platform/desktop/DeviceSettings.h"

#include "platform/Log.h"

#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>

// The order is the preference, since installed() stops at the first match. The arguments open the
// right page of a program that covers more than one kind of setting.
QList<DeviceSettings::Program> DeviceSettings::candidates(Kind kind)
{
    if (kind == Kind::Sound)
        return {{QStringLiteral("gnome-control-center"), {QStringLiteral("sound")}},
                {QStringLiteral("pavucontrol"), {}},
                {QStringLiteral("kcmshell6"), {QStringLiteral("kcm_pulseaudio")}},
                {QStringLiteral("kcmshell5"), {QStringLiteral("kcm_pulseaudio")}}};
    return {{QStringLiteral("qv4l2"), {}},
            {QStringLiteral("guvcview"), {}},
            {QStringLiteral("gnome-control-center"), {QStringLiteral("camera")}}};
}

std::optional<DeviceSettings::Program> DeviceSettings::installed(Kind kind)
{
    // Iterates over copies, so the bare name can be replaced by the full path found. With only
    // pavucontrol installed, Kind::Sound gives its absolute path and no arguments.
    for (Program candidate : candidates(kind)) {
        const QString path = QStandardPaths::findExecutable(candidate.program);
        if (!path.isEmpty()) {
            candidate.program = path;
            return candidate;
        }
    }
    return std::nullopt;
}

QString DeviceSettings::installAdvice(Kind kind)
{
    if (kind == Kind::Sound)
        return QStringLiteral("No sound settings program is installed. Install pavucontrol (Debian package "
                              "\"pavucontrol\") to choose and set up microphones.");
    return QStringLiteral("No camera settings program is installed. Install qv4l2 (Debian package \"qv4l2\") "
                          "to set up cameras.");
}

bool DeviceSettings::open(Kind kind, QWidget* parent)
{
    const QString what = kind == Kind::Sound ? QStringLiteral("sound") : QStringLiteral("camera");
    if (const std::optional<Program> program = installed(kind)) {
        // Detached, so the settings program outlives Kivra. Only the program installed() chose is
        // tried; if it does not start, control falls through to the alert rather than to the next
        // candidate.
        if (QProcess::startDetached(program->program, program->arguments)) {
            Log::info(QStringLiteral("[devices] %1 settings: %2 %3")
                          .arg(what, program->program, program->arguments.join(' ')));
            return true;
        }
        Log::error(QStringLiteral("[devices] %1 settings: %2 did not start").arg(what, program->program));
    } else {
        Log::info(QStringLiteral("[devices] %1 settings: no program installed").arg(what));
    }
    // Shown without waiting for an answer, so it must live on the heap; WA_DeleteOnClose frees it
    // when the user closes it. A null parent gives an alert of its own.
    auto* alert = new QMessageBox(QMessageBox::Information, QStringLiteral("Kivra"),
                                  kind == Kind::Sound ? QStringLiteral("Sound settings are not available")
                                                      : QStringLiteral("Camera settings are not available"),
                                  QMessageBox::Ok, parent ? parent->window() : nullptr);
    alert->setObjectName(QStringLiteral("KivraDeviceSettingsAdvice"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setInformativeText(installAdvice(kind));
    alert->show();
    alert->raise();
    return false;
}
