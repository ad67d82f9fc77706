#pragma once

#include "foundation/AnalyticsReporter.h"
#include "foundation/ApplicationServices.h"
#include "platform/BuildInfo.h"
#include "platform/UserDefaults.h"
#include "service/SignInState.h"
#include "service/VeskAccountController.h"
#include "service/ui/BrowserDouble.h"
#include "support/DevServiceProcess.h"
#include "support/LocalServiceTest.h"
#include "support/LogCapture.h"
#include "support/RecordingAnalytics.h"
#include "support/TestEnvironment.h"
#include "support/TestHttp.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonObject>
#include <QObject>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

// Runs the event loop until the condition holds or the time is up; answers
// the condition. Unlike QTest::qWaitFor it never sleeps between events, which
// would starve the web engine's work on the main thread.
inline bool spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start();
    limit.start(timeoutMs);
    loop.exec();
    return done();
}

// Runs the event loop for a while.
inline void spinFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// What the sign-in screen asks of the rest of the application.
class RecordingServices final : public ApplicationServices
{
public:
    void notifyError(const QString&, const QString&) override {}
    void showModalAlert(const QString&, const QString&) override {}
    void signOut(const QString&) override {}
    void showMainWindow() override {}
    void hideMainWindow() override { ++windowsHidden; }
    void handleURL(const QUrl& url) override
    {
        handled << url;
        onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
    }

    QList<QUrl> handled;
    int windowsHidden = 0;
    bool onMainThread = true;
};

// Settings, doubles and the local service for the sign-in windows. The local
// service runs once per test process.
class SignInTest : public LocalServiceTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        ASSERT_SERVICE_RUNNING();
        BuildInfo::overrideInfoValue(QStringLiteral("CFBundleShortVersionString"), QStringLiteral("7.1.0"));
        UserDefaults::standard().setString(QStringLiteral("baseurl"), api().toString());
        SignInState::reset();
        services = std::make_shared<RecordingServices>();
        ApplicationServices::install(services);
        analytics = std::make_shared<RecordingAnalytics>();
        AnalyticsReporter::install(analytics);
    }

    void TearDown() override
    {
        ApplicationServices::install(nullptr);
        AnalyticsReporter::install(nullptr);
        VeskAccountController::sharedController().setAccount(nullptr);
        SignInState::reset();
        KivraTest::TearDown();
    }

    static QUrl api() { return serviceApiUrl(); }
    static QUrl at(const QString& path) { return QUrl(api().toString() + path); }

    // A user of the local service who signs in with this password.
    static QJsonObject newUser(const QString& email, const QString& password)
    {
        return TestHttp::postJson(at(QStringLiteral("/__test/users")),
                                  QJsonDocument(QJsonObject{{"email", email}, {"password", password}}))
            .json()
            .object();
    }

    // Waits for a view's next load to end; its result, or nullopt on time-out.
    static std::optional<bool> waitForLoad(QWebEngineView* view, int timeoutMs = 30000)
    {
        std::optional<bool> result;
        const auto connection =
            QObject::connect(view, &QWebEngineView::loadFinished, view, [&result](bool ok) { result = ok; });
        spinUntil([&result] { return result.has_value(); }, timeoutMs);
        QObject::disconnect(connection);
        return result;
    }

    // Runs a script in the page and waits for its value.
    static QVariant evaluate(QWebEngineView* view, const QString& script, int timeoutMs = 10000)
    {
        bool done = false;
        QVariant value;
        view->page()->runJavaScript(script, [&](const QVariant& result) {
            value = result;
            done = true;
        });
        spinUntil([&done] { return done; }, timeoutMs);
        return value;
    }

    // Clicks an element of the page with the mouse, as a user would. A click
    // that reaches the view before the page takes input (its first frames, a
    // busy machine) is dropped by the engine without a trace, so the page
    // counts the presses it sees and a press it never saw is made again.
    static void clickElement(QWebEngineView* view, const QString& id)
    {
        const QVariantList box = evaluate(view, QStringLiteral(R"(
            (function () {
                if (window.__testPresses === undefined) {
                    window.__testPresses = 0;
                    document.addEventListener('mousedown', () => window.__testPresses++, true);
                }
                const r = document.getElementById('%1').getBoundingClientRect();
                return [r.left + r.width / 2, r.top + r.height / 2, window.__testPresses]; })())")
                                                    .arg(id))
                                     .toList();
        ASSERT_EQ(box.size(), 3) << "no element " << id.toStdString();
        QWidget* target = view->focusProxy();
        ASSERT_NE(target, nullptr);
        const QPoint point(int(box[0].toDouble()), int(box[1].toDouble()));
        const int before = box[2].toInt();
        for (int attempt = 0; attempt < 5; ++attempt) {
            QTest::mouseClick(target, Qt::LeftButton, {}, point);
            // No answer: the page went elsewhere, so the press arrived.
            const bool seen = spinUntil(
                [&] {
                    const QVariant presses = evaluate(view, QStringLiteral("window.__testPresses"), 1000);
                    return !presses.isValid() || presses.toInt() > before;
                },
                2000);
            if (seen)
                return;
        }
        ADD_FAILURE() << "the page never saw the click on " << id.toStdString();
    }

    std::shared_ptr<RecordingServices> services;
    std::shared_ptr<RecordingAnalytics> analytics;
};

// Whether Qt WebEngine can show a page in this environment: empty when it
// can, else why not. Asked once per test process.
inline QString webEngineProblem()
{
    static const QString problem = [] {
        QWebEngineView view;
        view.resize(200, 200);
        view.show();
        std::optional<bool> loaded;
        QObject::connect(&view, &QWebEngineView::loadFinished, [&loaded](bool ok) { loaded = ok; });
        view.setHtml(QStringLiteral("<html><body>probe</body></html>"));
        if (!spinUntil([&loaded] { return loaded.has_value(); }, 30000))
            return QStringLiteral(
                       "Qt WebEngine did not load a plain HTML page within 30 s on the \"%1\" platform")
                .arg(qGuiApp->platformName());
        if (!*loaded)
            return QStringLiteral("Qt WebEngine failed to load a plain HTML page on the \"%1\" platform")
                .arg(qGuiApp->platformName());
        return QString();
    }();
    return problem;
}

// Tests that need a working web view: they are skipped, saying why, where
// Qt WebEngine cannot run.
class WebViewTest : public SignInTest
{
protected:
    void SetUp() override
    {
        SignInTest::SetUp();
        if (HasFatalFailure())
            return;
        const QString problem = webEngineProblem();
        if (!problem.isEmpty())
            GTEST_SKIP() << problem.toStdString();
    }
};
