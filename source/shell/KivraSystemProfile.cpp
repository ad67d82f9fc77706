/*
 * Collects a hardware profile as a property map: model, hyper-threading, graphics chips, screen
 * sizes and default audio devices. The facts come from files under two configurable roots, from
 * the output of helper programs, and from a cached list of screen sizes. That list is filled by
 * watchScreens and its signal handlers and read by gather, with a mutex between them, so gathering
 * does not touch QScreen objects. The parsers take plain text and return nothing, or an empty
 * list, when they find no answer.
 */
#include "shell/KivraSystemProfile.h"

#include "platform/Log.h"

#include <QFile>
#include <QGuiApplication>
#include <QMutex>
#include <QProcess>
#include <QScreen>

namespace {
// Guards screenSizes, which is replaced as a whole and copied out under this lock.
QMutex screensLock;
QStringList screenSizes;

// A file that holds only white space counts as missing, so callers never get an empty value.
std::optional<QString> readTrimmed(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    const QString text = QString::fromUtf8(file.readAll()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Must run where QScreen may be used, the main thread. The list is built before locking, so
// readers wait only for the assignment.
void updateScreenSizes()
{
    QStringList sizes;
    for (const QScreen* screen : QGuiApplication::screens()) {
        // Geometry is in logical pixels: 1280 x 720 at a ratio of 1.5 is recorded as 1920 x 1080.
        const QSize pixels = screen->geometry().size() * screen->devicePixelRatio();
        sizes.append(QStringLiteral("%1 x %2").arg(pixels.width()).arg(pixels.height()));
    }
    QMutexLocker locker(&screensLock);
    screenSizes = sizes;
}

void watchScreen(QScreen* screen, QObject* context)
{
    QObject::connect(screen, &QScreen::geometryChanged, context, [] { updateScreenSizes(); });
}
} // namespace

// Both sources are stored as callables, with the real process runner and the cached screen list as
// defaults; gather accepts either of them being empty.
KivraSystemProfile::KivraSystemProfile()
    : m_runner(&KivraSystemProfile::run), m_screenSizes(&KivraSystemProfile::currentScreenSizes)
{
}

// The roots are joined with paths that begin with a slash, so they are given without one at the
// end, like "/sys".
void KivraSystemProfile::setRoots(const QString& sysRoot, const QString& procRoot)
{
    m_sysRoot = sysRoot;
    m_procRoot = procRoot;
}

// Blocks the calling thread, up to the time limit for the start and again for the finish. Gives
// the standard output only after a normal exit with code 0; an empty output is still a result,
// distinct from nullopt.
std::optional<QString> KivraSystemProfile::run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // A program that tries to read input meets the end of file at once instead of waiting.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(ProgramTimeLimitMs))
        return std::nullopt;
    if (!process.waitForFinished(ProgramTimeLimitMs)) {
        process.kill();
        // Gives the killed process up to a second to end, since the QProcess is destroyed on
        // return.
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Compares the logical processors of a package with its physical cores: 8 siblings and 4 cores
// give "Enabled", 4 and 4 give "Disabled". The first value of each key counts, though cpuinfo
// repeats them per processor. Without both keys there is no answer.
std::optional<QString> KivraSystemProfile::hyperThreading(const QString& cpuinfo)
{
    std::optional<int> siblings;
    std::optional<int> cores;
    for (const QString& line : cpuinfo.split(u'\n')) {
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        const QString key = line.left(colon).trimmed();
        bool ok = false;
        const int value = line.mid(colon + 1).trimmed().toInt(&ok);
        if (!ok)
            continue;
        if (key == QStringLiteral("siblings") && !siblings)
            siblings = value;
        else if (key == QStringLiteral("cpu cores") && !cores)
            cores = value;
    }
    if (!siblings || !cores)
        return std::nullopt;
    return *siblings > *cores ? QStringLiteral("Enabled") : QStringLiteral("Disabled");
}

// Keeps what follows the class name, here "Intel Corporation UHD Graphics 620". Two equal cards
// give two entries, in the order of the output.
QStringList KivraSystemProfile::displayControllers(const QString& lspciOutput)
{
    // "00:02.0 VGA compatible controller: Intel Corporation UHD Graphics 620"
    static const QStringList classes{QStringLiteral("VGA compatible controller: "),
                                     QStringLiteral("3D controller: "),
                                     QStringLiteral("Display controller: ")};
    QStringList devices;
    for (const QString& line : lspciOutput.split(u'\n')) {
        for (const QString& kind : classes) {
            const qsizetype at = line.indexOf(kind);
            if (at >= 0) {
                const QString device = line.mid(at + kind.size()).trimmed();
                if (!device.isEmpty())
                    devices.append(device);
                // A line describes one device, so it is listed once at most.
                break;
            }
        }
    }
    return devices;
}

// An unknown fact leaves its key out of the map, so readers must test for the key; the log line is
// written either way. Waits for up to three programs in turn, so it can take a while.
QVariantMap KivraSystemProfile::gather() const
{
    QVariantMap properties;

    const auto model = readTrimmed(m_sysRoot + QStringLiteral("/class/dmi/id/product_name"));
    QFile cpuinfoFile(m_procRoot + QStringLiteral("/cpuinfo"));
    const QString cpuinfo = cpuinfoFile.open(QIODevice::ReadOnly | QIODevice::Text)
                                ? QString::fromUtf8(cpuinfoFile.readAll())
                                : QString();
    const auto threading = hyperThreading(cpuinfo);
    if (model)
        properties.insert(QStringLiteral("Model Id"), *model);
    if (threading)
        properties.insert(QStringLiteral("HyperThreading"), *threading);
    Log::info(QStringLiteral("[system report] Model Identifier: %1, Hyper-Threading Technology: %2")
                  .arg(model.value_or(QStringLiteral("(unknown)")),
                       threading.value_or(QStringLiteral("(unknown)"))));

    const auto lspci = m_runner ? m_runner(QStringLiteral("lspci"), {}) : std::nullopt;
    const QStringList chipsets = lspci ? displayControllers(*lspci) : QStringList();
    const QStringList resolutions = m_screenSizes ? m_screenSizes() : QStringList();
    // Several chips or screens share one property, one per line.
    if (!chipsets.isEmpty())
        properties.insert(QStringLiteral("Chipset"), chipsets.join(u'\n'));
    if (!resolutions.isEmpty())
        properties.insert(QStringLiteral("Resolution"), resolutions.join(u'\n'));
    Log::info(QStringLiteral("[display report] Chipset Model: %1; Resolution: %2")
                  .arg(chipsets.join(QStringLiteral(", ")), resolutions.join(QStringLiteral(", "))));

    const auto input =
        m_runner ? m_runner(QStringLiteral("pactl"), {QStringLiteral("get-default-source")}) : std::nullopt;
    const auto output =
        m_runner ? m_runner(QStringLiteral("pactl"), {QStringLiteral("get-default-sink")}) : std::nullopt;
    // The program's output ends in a line break, so it is trimmed before the test and again before
    // it is stored.
    if (input && !input->trimmed().isEmpty())
        properties.insert(QStringLiteral("Default Input Device"), input->trimmed());
    if (output && !output->trimmed().isEmpty())
        properties.insert(QStringLiteral("Default Output Device"), output->trimmed());
    Log::info(QStringLiteral("[audio report] Default Input Device: %1; Default Output Device: %2")
                  .arg(input.value_or(QString()).trimmed(), output.value_or(QString()).trimmed()));
    return properties;
}

// Call it on the main thread before gather, or the sizes are still empty and "Resolution" is left
// out. The context's life bounds the connections. Without a GUI application it does nothing.
void KivraSystemProfile::watchScreens(QObject* context)
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    updateScreenSizes();
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen, context);
    QObject::connect(app, &QGuiApplication::screenAdded, context, [context](QScreen* screen) {
        // A screen plugged in later needs its own geometry watch, as the loop above covered only
        // those present.
        watchScreen(screen, context);
        updateScreenSizes();
    });
    // The list still holds a screen while its removal is announced.
    QObject::connect(
        app, &QGuiApplication::screenRemoved, context, [] { updateScreenSizes(); }, Qt::QueuedConnection);
}

// Returns a copy taken under the lock, so the caller may use it on any thread while the screens
// change.
QStringList KivraSystemProfile::currentScreenSizes()
{
    QMutexLocker locker(&screensLock);
    return screenSizes;
}
