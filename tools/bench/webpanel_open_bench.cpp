// Times the first opening of the main window's web panel (the sign-in module
// loaded on the way, as in the application) until the onboarding-steps page
// is painted, or, with "bare", a plain QWebEngineView made and pointed at the
// same address in a fresh process. Prints "<ms> <painted: 0|1>"; painted 0
// means the page finished loading but no paint followed within 3 s, and the
// load's end was taken instead.
// Usage: webpanel_open_bench panel|bare <api> <token>
#include "KivraWebPanelWiring.h"
#include "MainWindowAccess.h"
#include "ServiceAddresses.h"
#include "SignInScreenLoader.h"
#include "UserDefaults.h"
#include "VSKAPIv5.h"
#include "VeskWindowController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTest>
#include <QWebEngineView>

#include <unistd.h>

#include <cstdio>

namespace {
// Notes paints of a widget once armed.
class PaintWatch : public QObject
{
public:
    bool armed = false;
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (armed && event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// Waits for the view's page to finish and then for a paint of what it shows;
// answers whether a paint came.
bool waitForPaintedPage(QWebEngineView* view, bool* loadedOk)
{
    bool finished = false;
    QObject::connect(view, &QWebEngineView::loadFinished, view, [&](bool ok) {
        finished = true;
        *loadedOk = ok;
    });
    PaintWatch watch;
    QTest::qWaitFor([&] { return finished; }, 60000);
    QWidget* surface = view->focusProxy() ? view->focusProxy() : view;
    surface->installEventFilter(&watch);
    watch.armed = true;
    surface->update();
    const bool painted = QTest::qWaitFor([&] { return watch.painted; }, 3000);
    surface->removeEventFilter(&watch);
    return painted;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s panel|bare <api> <token>\n", argv[0]);
        return 2;
    }
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    const QByteArray mode(argv[1]);
    if (mode == "bare")
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QString api = QString::fromLocal8Bit(argv[2]);
    const QString token = QString::fromLocal8Bit(argv[3]);
    UserDefaults::standard().setString(QStringLiteral("baseurl"), api);
    VSKAPIv5::shared().setBaseURL(api);
    VSKAPIv5::shared().setToken(token);
    const QUrl address(ServiceAddresses::downloadHost() +
                       QStringLiteral("/webviews/prize-steps/index.html?token=%1&version=bench").arg(token));

    bool loadedOk = false;
    bool painted = false;
    QElapsedTimer timer;
    if (mode == "bare") {
        QWidget window;
        window.resize(375, 400);
        window.show();
        QTest::qWaitForWindowExposed(&window);
        QTest::qWait(200);
        timer.start();
        auto* view = new QWebEngineView(&window);
        view->resize(window.size());
        view->show();
        view->load(address);
        painted = waitForPaintedPage(view, &loadedOk);
    } else {
        VeskWindowController controller;
        MainWindowAccess::setApplicationWindowController(&controller);
        KivraWebPanelWiring::install();
        controller.showWindow();
        QTest::qWaitForWindowExposed(controller.window());
        QTest::qWait(200);
        timer.start();
        controller.showAchievementsPanel(nullptr);
        QPointer<QWebEngineView> view = controller.window()->findChild<QWebEngineView*>();
        if (!view) {
            std::fprintf(stderr, "no web panel: %s\n", qPrintable(SignInScreenLoader::errorString()));
            return 1;
        }
        painted = waitForPaintedPage(view, &loadedOk);
    }
    const qint64 elapsed = timer.elapsed();
    if (!loadedOk) {
        std::fprintf(stderr, "the page did not load\n");
        return 1;
    }
    std::printf("%lld %d\n", static_cast<long long>(elapsed), painted ? 1 : 0);
    std::fflush(stdout);
    // The web engine's processes go with the application; no clean-up needed.
    std::_Exit(0);
}
