// Times the first opening of the main window's web panel (the sign-in module
// loaded on the way, as in the application) until the onboarding-steps page
// is painted, or, with "bare", a plain QWebEngineView made and pointed at the
// same address in a fresh process. Prints "<ms> <painted: 0|1>"; painted 0
// means the page finished loading but its background did not show within
// 3 s, and the load's end was taken instead.
// Usage: webpanel_open_bench panel|bare <api> <token> <uid> <email>
#include "foundation/ui/windows/MainWindowAccess.h"
#include "mainwindow/VeskWindowController.h"
#include "platform/UserDefaults.h"
#include "service/ServiceAddresses.h"
#include "service/SignInState.h"
#include "service/VSKAPIv5.h"
#include "service/VSKAccount.h"
#include "service/VeskAccountController.h"
#include "service/ui/SignInScreenLoader.h"
#include "shell/KivraWebPanelWiring.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWebEngineView>

#include <unistd.h>

#include <cstdio>

namespace {
// The page's background (#f6f7f9) is on the screen where the view is: the
// page is painted.
bool showsPage(QWebEngineView* view)
{
    const QPoint at = view->mapTo(view->window(), QPoint(2, 2));
    const QImage image = view->screen()->grabWindow(view->window()->winId(), at.x(), at.y(), 8, 8).toImage();
    return !image.isNull() && image.pixelColor(4, 4) == QColor(0xf6, 0xf7, 0xf9);
}

// Waits for the view's page to finish and then for its first painted frame
// (checked every 10 ms). Answers the time of that frame, or of the load's end
// when no frame came within 3 s (painted false); -1 when the page did not load.
qint64 timePaintedPage(QWebEngineView* view, const QElapsedTimer& timer, bool* painted)
{
    bool finished = false;
    bool ok = false;
    qint64 loadedAt = -1;
    QObject::connect(view, &QWebEngineView::loadFinished, view, [&](bool result) {
        finished = true;
        ok = result;
        loadedAt = timer.elapsed();
    });
    QPointer<QWebEngineView> alive(view);
    (void)QTest::qWaitFor([&] { return finished || !alive; }, 60000); // ok and alive tell what came
    if (!ok || !alive)
        return -1;
    qint64 paintedAt = -1;
    *painted = QTest::qWaitFor(
        [&] {
            if (alive && showsPage(view))
                paintedAt = timer.elapsed();
            return paintedAt >= 0;
        },
        3000);
    return *painted ? paintedAt : loadedAt;
}
} // namespace

int main(int argc, char** argv)
{
    // The sign-in screen, also in the module, uses the sign-in state, which
    // nothing else of this program calls: keep it in, as the application does.
    volatile auto keepIsPending = &SignInState::isPending;
    volatile auto keepBegin = &SignInState::beginPending;
    volatile auto keepEnd = &SignInState::endPending;
    (void)keepIsPending;
    (void)keepBegin;
    (void)keepEnd;
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s panel|bare <api> <token> <uid> <email>\n", argv[0]);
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
    // Signed in, so the window shows its lists and not the sign-in screen.
    VeskAccountController::sharedController().setAccount(std::make_shared<VSKAccount>(
        QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[5]), token, QString()));
    const QUrl address(ServiceAddresses::downloadHost() +
                       QStringLiteral("/webviews/prize-steps/index.html?token=%1&version=bench").arg(token));

    bool painted = false;
    qint64 elapsed = -1;
    QElapsedTimer timer;
    if (mode == "bare") {
        QWidget window;
        window.resize(375, 400);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        QTest::qWait(200);
        timer.start();
        auto* view = new QWebEngineView(&window);
        view->resize(window.size());
        view->show();
        view->load(address);
        elapsed = timePaintedPage(view, timer, &painted);
    } else {
        // Under Xvfb without a window manager the web engine's start takes
        // the activation from the window for a moment, which the window would
        // take for the user leaving it; the hook keeps it up.
        VeskWindowController::hooks().isPreviewVisible = [] { return true; };
        VeskWindowController controller;
        MainWindowAccess::setApplicationWindowController(&controller);
        KivraWebPanelWiring::install();
        controller.showWindow();
        (void)QTest::qWaitForWindowExposed(controller.window());
        QTest::qWait(200);
        timer.start();
        controller.showAchievementsPanel(nullptr);
        QWebEngineView* view = controller.window()->findChild<QWebEngineView*>(QStringLiteral("webview"));
        if (!view) {
            std::fprintf(stderr, "no web panel: %s\n", qPrintable(SignInScreenLoader::errorString()));
            return 1;
        }
        elapsed = timePaintedPage(view, timer, &painted);
    }
    if (elapsed < 0) {
        std::fprintf(stderr, "the page did not load\n");
        return 1;
    }
    std::printf("%lld %d\n", static_cast<long long>(elapsed), painted ? 1 : 0);
    std::fflush(stdout);
    // The web engine's processes go with the application; no clean-up needed.
    std::_Exit(0);
}
