// Times showing the main window signed in with its drops list loaded, from
// the toggle (what a click on the status item does) to the window's first
// paint, against showing a bare widget of the same size in the same process.
// Prints "<window ms> <bare ms> <web engine loaded: 0|1>".
// Usage: mainwindow_show_bench <api> <token> <uid> <email> <drops expected>
#include "dropsui/client/DropsController.h"
#include "dropsui/client/VeskDropsCollection.h"
#include "mainwindow/VeskWindowController.h"
#include "service/VSKAPIv5.h"
#include "service/VSKAccount.h"
#include "service/VeskAccountController.h"
#include "service/ui/SignInScreenLoader.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTest>

#include <cstdio>

namespace {
// Notes the first paint of a window.
class FirstPaint : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

qint64 timeShow(QWidget* window, const std::function<void()>& show)
{
    FirstPaint paint;
    window->installEventFilter(&paint);
    QElapsedTimer timer;
    timer.start();
    show();
    if (!QTest::qWaitFor([&] { return paint.painted; }, 20000))
        qWarning("the window was not painted within 20 s");
    const qint64 elapsed = timer.elapsed();
    window->removeEventFilter(&paint);
    return elapsed;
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
    QTest::qWait(200);
    const qint64 windowMs =
        timeShow(controller.window(), [&] { controller.toggleWindow(QStringLiteral("status_item")); });
    const QSize size = controller.window()->size();

    QWidget bare;
    bare.resize(size);
    const qint64 bareMs = timeShow(&bare, [&] { bare.show(); });
    std::printf("%lld %lld %d\n", static_cast<long long>(windowMs), static_cast<long long>(bareMs),
                webEngineLoaded() ? 1 : 0);
    return 0;
}
