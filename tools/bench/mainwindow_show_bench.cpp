// Times showing the main window signed in with its drops list loaded, from
// the toggle (what a click on the status item does) to the end of the window's
// first paint, against showing a bare widget of the same size (its show() to
// the end of its first paint) in the same process; the drop cache's downloads
// are stopped before the process ends.
// Prints "<window ms> <bare ms> <web engine loaded: 0|1>"; with
// KIVRA_BENCH_SHOW_TIMES naming a file, writes the window's show to it as
// "<start>,<end>" in seconds of CLOCK_MONOTONIC (the times of `perf record -k
// CLOCK_MONOTONIC`, for `perf script --time`).
// Usage: mainwindow_show_bench <api> <token> <uid> <email> <drops expected>
#include "dropsui/client/DropsController.h"
#include "dropsui/client/VeskDropsCollection.h"
#include "dropsui/client/VeskSaveToDiskController.h"
#include "mainwindow/VeskWindowController.h"
#include "service/VSKAPIv5.h"
#include "service/VSKAccount.h"
#include "service/VeskAccountController.h"
#include "service/ui/SignInScreenLoader.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {
// Ends the event loop on the window's first paint: the loop returns once that
// paint (the window's children and the flush to the screen with it) is done.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(QEventLoop& loop) : m_loop(loop) {}
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            m_loop.quit();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop& m_loop;
};

// From show() to the end of the window's first paint, in milliseconds.
double timeShow(QWidget* window, const std::function<void()>& show)
{
    QEventLoop loop;
    FirstPaint paint(loop);
    window->installEventFilter(&paint);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    show();
    // A paint sent while showing already ended the wait.
    if (!paint.painted) {
        guard.start(5000);
        loop.exec();
    }
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    window->removeEventFilter(&paint);
    if (!paint.painted)
        qWarning("the window was not painted within 5 s");
    return elapsed;
}

QByteArray monotonicNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return QByteArray::number(qint64(now.tv_sec)) + '.' +
           QByteArray::number(qint64(now.tv_nsec)).rightJustified(9, '0');
}

// The sign-in module (the only user of the web engine) was loaded, or a web
// engine process of ours runs.
bool webEngineLoaded()
{
    if (SignInScreenLoader::isLoaded())
        return true;
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : processes) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = stat.readAll().split(' ');
        if (fields.size() > 3 && fields[3] == self && fields[1].contains("QtWebEngine"))
            return true;
    }
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s <api> <token> <uid> <email> <drops>\n", argv[0]);
        return 2;
    }
    const QString api = QString::fromLocal8Bit(argv[1]);
    const QString token = QString::fromLocal8Bit(argv[2]);
    VSKAPIv5::shared().setBaseURL(api);
    VSKAPIv5::shared().setToken(token);
    VeskAccountController::sharedController().setAccount(std::make_shared<VSKAccount>(
        QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]), token, QString()));
    const int expected = QString::fromLocal8Bit(argv[5]).toInt();

    // The lists load once, as they do shortly after launch.
    VeskWindowController controller;
    controller.window();
    if (!QTest::qWaitFor([&] { return DropsController::shared().drops()->count() >= expected; }, 30000)) {
        std::fprintf(stderr, "the drops did not load\n");
        return 1;
    }
    // Settled as a few seconds after launch: past the list's own refresh
    // (250 ms after the drops came) and what follows it while hidden.
    QTest::qWait(1000);
    const QByteArray showStart = monotonicNow();
    const double windowMs =
        timeShow(controller.window(), [&] { controller.toggleWindow(QStringLiteral("status_item")); });
    if (const QString times = qEnvironmentVariable("KIVRA_BENCH_SHOW_TIMES"); !times.isEmpty()) {
        QFile out(times);
        if (out.open(QIODevice::WriteOnly))
            out.write(showStart + ',' + monotonicNow());
    }
    const QSize size = controller.window()->size();

    QWidget bare;
    bare.resize(size);
    const double bareMs = timeShow(&bare, [&] { bare.show(); });
    const bool engine = webEngineLoaded();
    // The drops list starts caching its files: those downloads end before the
    // process does, or its exit waits for them.
    VeskSaveToDiskController::sharedController().cancelCachingDrops();
    if (!VeskSaveToDiskController::sharedController().waitForCaching(10000))
        std::fprintf(stderr, "the drop cache's downloads did not end within 10 s\n");
    std::printf("%.2f %.2f %d\n", windowMs, bareMs, engine ? 1 : 0);
    std::fflush(stdout);
    return 0;
}
