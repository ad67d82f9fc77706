#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

// The machine's profile for the report service: "Model Id" (the DMI product
// name), "HyperThreading" (more siblings than cores in /proc/cpuinfo),
// "Chipset" (the display controllers lspci lists), "Resolution" (the screens'
// pixel sizes), "Default Input Device" and "Default Output Device" (PulseAudio's
// defaults, asked of pactl). What cannot be learnt is left out. Child programs
// run with fixed arguments and a time limit; gather() blocks and belongs off the
// main thread.
class KivraSystemProfile
{
public:
    // Runs a program and answers its standard output, or nothing when it could
    // not run, failed or ran out of time.
    using Runner =
        std::function<std::optional<QString>(const QString& program, const QStringList& arguments)>;
    static constexpr int ProgramTimeLimitMs = 5000;

    KivraSystemProfile();

    QVariantMap gather() const;

    // Where /sys and /proc are read (tests point them at a fixture).
    void setRoots(const QString& sysRoot, const QString& procRoot);
    void setRunner(Runner runner) { m_runner = std::move(runner); }
    void setScreenSizes(std::function<QStringList()> sizes) { m_screenSizes = std::move(sizes); }

    static std::optional<QString> run(const QString& program, const QStringList& arguments);
    // "Enabled" when a processor has more siblings than cores, "Disabled" when
    // not, nothing without both fields.
    static std::optional<QString> hyperThreading(const QString& cpuinfo);
    // The device names of lspci's display controllers, one a line.
    static QStringList displayControllers(const QString& lspciOutput);

    // The screens' sizes in pixels ("1920 x 1080"), kept up to date on the main
    // thread once watchScreens() was called there; read on any thread.
    static void watchScreens(QObject* context);
    static QStringList currentScreenSizes();

private:
    QString m_sysRoot = QStringLiteral("/sys");
    QString m_procRoot = QStringLiteral("/proc");
    Runner m_runner;
    std::function<QStringList()> m_screenSizes;
};
