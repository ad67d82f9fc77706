/*
 * Drives the sign-in screen in a real web view against a local service and checks what leaves it:
 * the address carrying the tokens, links for the browser, the failed state, log lines and error
 * reports. The fixture puts the screen in a window, waits for the page, then fills in and clicks
 * the page by script. Results are read from the service, browser, analytics and log doubles. Page
 * work is asynchronous, so tests spin the event loop until a result shows, and linger before
 * stating that nothing more came. The load time limit is shared by the process and is restored
 * after each test.
 */
#include "service/ui/signin/VeskAuthController.h"
#include "service/ui/SignInTestSupport.h"
#include "service/ui/SilentServer.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWebEnginePage>

#include <gtest/gtest.h>

namespace {

// The path without a query. The service's fault switches are given this form, while the screen's
// own address adds ?version=7.1.0 to it.
const QString kPagePath = QStringLiteral("/downloads/webviews/login-kivra/index.html");

// The sign-in screen against the local service's sign-in page.
class VeskAuthControllerTest : public WebViewTest
{
protected:
    // Makes the screen inside a window and waits for its first load.
    VeskAuthController& openScreen(bool expectLoaded = true)
    {
        window = std::make_unique<QWidget>();
        window->resize(480, 640);
        auto* layout = new QVBoxLayout(window.get());
        screen = new VeskAuthController(window.get());
        layout->addWidget(screen);
        window->show();
        // Three outcomes: true for a loaded page, false for a failed one, and no value when
        // neither came in time. A test that expects a failure passes false for expectLoaded, which
        // accepts the second outcome but still reports the third.
        const std::optional<bool> loaded = waitForLoad(screen->webView());
        // EXPECT rather than ASSERT, since a fatal assertion returns without a value and this
        // function must return a reference.
        EXPECT_TRUE(loaded.has_value()) << "the sign-in page neither loaded nor failed in time";
        if (expectLoaded) {
            EXPECT_TRUE(loaded.value_or(false)) << "the sign-in page did not load";
        }
        return *screen;
    }

    // Fills in the form and presses its button by script. It returns once the click is made, not
    // once the service has answered, so callers have to wait for the result themselves.
    void signInOnThePage(const QString& email, const QString& password)
    {
        // The closing true is the script's value. If an element is missing, the script throws
        // before reaching it and the assertion below fails. Both texts go into one arg() call,
        // which replaces the markers in a single pass, so a %2 inside the e-mail address would not
        // be taken for the second marker.
        const QVariant started = evaluate(screen->webView(), QStringLiteral(R"(
            document.getElementById('email').value = %1;
            document.getElementById('password').value = %2;
            document.getElementById('submit').click();
            true)")
                                                                 .arg(jsString(email), jsString(password)));
        ASSERT_TRUE(started.toBool());
    }

    void clickLink(const QString& id) { clickElement(screen->webView(), id); }

    QString pageStatus() const
    {
        return evaluate(screen->webView(), QStringLiteral("document.getElementById('status').textContent"))
            .toString();
    }

    // Makes a quoted and escaped JavaScript literal by way of JSON. QJsonDocument takes an array
    // or object, not a bare string, so the text is wrapped in an array and the brackets are cut
    // off again: ada becomes ["ada"], mid(1) leaves "ada"], and chopped(1) leaves "ada" with its
    // quotes.
    static QString jsString(const QString& text)
    {
        return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact))
            .mid(1)
            .chopped(1);
    }

    void TearDown() override
    {
        // Deleting the window deletes the screen inside it, while the base fixture is still set
        // up. The base tear-down therefore comes last.
        window.reset();
        // The limit is static, so a short one set by a test would otherwise carry over into the
        // next test.
        VeskAuthController::setLoadTimeLimit(VeskAuthController::DefaultLoadTimeLimit);
        WebViewTest::TearDown();
    }

    // Owns the screen through Qt's parent and child tree. After window.reset() the screen pointer
    // below dangles and must not be used until a new screen is made.
    std::unique_ptr<QWidget> window;
    VeskAuthController* screen = nullptr;
    BrowserDouble browser;
    LogCapture log;
};

TEST_F(VeskAuthControllerTest, SignsInOnThePageAndHandsTheTokensToTheURLCommand)
{
    const QJsonObject user = newUser(QStringLiteral("ada@example.test"), QStringLiteral("correct horse"));
    ASSERT_FALSE(user.value("id").isUndefined());
    VeskAuthController& c = openScreen();

    // The page address carries the client version as a query value, and the comparison covers the
    // whole URL.
    EXPECT_EQ(c.signInPageAddress(), at(kPagePath + QStringLiteral("?version=7.1.0")));
    EXPECT_EQ(evaluate(c.webView(), QStringLiteral("document.title")).toString(),
              QStringLiteral("Sign in to Kivra"));
    EXPECT_EQ(c.webViewOpacity(), 1.0);
    EXPECT_EQ(c.progressOpacity(), 0.0);
    EXPECT_TRUE(SignInState::isPending());

    // A wrong password stays on the page and says so.
    signInOnThePage(QStringLiteral("ada@example.test"), QStringLiteral("wrong horse"));
    QString status;
    // Polls every 50 ms for up to 10 seconds. The last text read stays in status, so the check
    // after the loop shows what the page really said if the time runs out.
    for (QDeadlineTimer limit(10000); !limit.hasExpired(); spinFor(50)) {
        if ((status = pageStatus()) == QStringLiteral("Wrong e-mail address or password."))
            break;
    }
    EXPECT_EQ(status, QStringLiteral("Wrong e-mail address or password."));

    signInOnThePage(QStringLiteral("ada@example.test"), QStringLiteral("correct horse"));
    // Fatal on failure, because the code below reads the first handled address. The page's own
    // status text goes into the message, which tells a refused sign-in from an address that got
    // lost.
    ASSERT_TRUE(spinUntil([this] { return !services->handled.isEmpty(); }, 20000))
        << "no orvane address reached the URL command; the page says: " << pageStatus().toStdString();

    // Exactly one address also proves that the wrong password before it handed nothing over.
    ASSERT_EQ(services->handled.size(), 1);
    const QUrl handed = services->handled.first();
    EXPECT_TRUE(services->onMainThread);
    EXPECT_EQ(handed.scheme(), QStringLiteral("orvane"));
    EXPECT_EQ(handed.host(), QStringLiteral("auth"));
    const QUrlQuery query(handed);
    const QString token = query.queryItemValue(QStringLiteral("token"));
    const QString refresh = query.queryItemValue(QStringLiteral("refresh_token"));
    // The values are needed further down: the token is sent with the account request, and both are
    // searched for in the log.
    ASSERT_FALSE(token.isEmpty());
    ASSERT_FALSE(refresh.isEmpty());

    // The tokens are a real session of that user.
    const TestHttp::Answer account =
        TestHttp::send(QStringLiteral("GET"), at(QStringLiteral("/api/v4/account")), {}, token.toUtf8());
    EXPECT_EQ(account.status, 200);
    EXPECT_EQ(account.json().object().value("email").toString(), QStringLiteral("ada@example.test"));

    // The page stays; nothing went to the browser; no secret in the log.
    EXPECT_EQ(c.webView()->url(), c.signInPageAddress());
    EXPECT_TRUE(browser.opened.isEmpty());
    EXPECT_FALSE(c.failed());
    EXPECT_FALSE(log.anyContains(token));
    EXPECT_FALSE(log.anyContains(refresh));
}

TEST_F(VeskAuthControllerTest, AnAuthAddressIsIgnoredOnceTheScreenIsNoLongerUp)
{
    newUser(QStringLiteral("bo@example.test"), QStringLiteral("open sesame"));
    VeskAuthController& c = openScreen();
    ASSERT_TRUE(SignInState::isPending());

    // The window hidden for the browser: still waiting for the sign-in.
    window->hide();
    // Hiding a window also hides its children on screen, and Qt sends them a hide event. The
    // pending state must tell that apart from the screen being hidden itself, as the next step
    // does.
    EXPECT_TRUE(SignInState::isPending());
    window->show();

    // The screen itself put away: no longer.
    c.hide();
    EXPECT_FALSE(SignInState::isPending());

    // The hidden page keeps running, so this sign-in goes through at the service and an orvane
    // address does arrive. It is the arrival that must have no effect.
    signInOnThePage(QStringLiteral("bo@example.test"), QStringLiteral("open sesame"));
    // Waits for the log line that says the address was ignored. Without it, the empty list below
    // could just mean that the address had not come yet.
    EXPECT_TRUE(spinUntil(
        [this] { return !log.startingWith(QStringLiteral("[login] ignored an orvane address")).isEmpty(); },
        20000));
    EXPECT_TRUE(services->handled.isEmpty());

    // Going away ends it too.
    c.show();
    EXPECT_TRUE(SignInState::isPending());
    // Destroys the screen, so c is invalid from here on. The last check asks the static state
    // alone.
    window.reset();
    EXPECT_FALSE(SignInState::isPending());
}

TEST_F(VeskAuthControllerTest, LinksLeavingThePageOpenInTheBrowserAndHideTheMainWindow)
{
    VeskAuthController& c = openScreen();

    clickLink(QStringLiteral("forgot"));
    // The browser double collects addresses over the whole test, hence a count of 1 here and 2
    // after the second link.
    ASSERT_TRUE(spinUntil([this] { return browser.opened.size() == 1; }, 10000));
    EXPECT_EQ(browser.opened.first(), at(QStringLiteral("/password/reset")));
    EXPECT_EQ(services->windowsHidden, 1);

    // A link that asks for a new window goes the same way.
    clickLink(QStringLiteral("signup"));
    ASSERT_TRUE(spinUntil([this] { return browser.opened.size() == 2; }, 10000));
    EXPECT_EQ(browser.opened.last(), at(QStringLiteral("/signup")));
    EXPECT_EQ(services->windowsHidden, 2);

    // The view kept the sign-in page, and a cancelled navigation is no failure.
    spinFor(300);
    EXPECT_EQ(c.webView()->url(), c.signInPageAddress());
    EXPECT_EQ(evaluate(c.webView(), QStringLiteral("document.title")).toString(),
              QStringLiteral("Sign in to Kivra"));
    EXPECT_FALSE(c.failed());
    EXPECT_TRUE(services->handled.isEmpty());
}

TEST_F(VeskAuthControllerTest, ABrowserThatCannotStartLeavesTheScreenUpAndIsReported)
{
    VeskAuthController& c = openScreen();
    browser.refuseToOpen();

    clickLink(QStringLiteral("forgot"));
    ASSERT_TRUE(spinUntil([&c] { return c.failed(); }, 10000));
    EXPECT_TRUE(log.has(QStringLiteral("[login] failed!"), spdlog::level::err));
    // The main window is hidden when the browser opens. Here it did not open, and hiding the
    // window would leave the user with nothing on screen.
    EXPECT_EQ(services->windowsHidden, 0);
    EXPECT_EQ(c.progressLabel()->text(), QStringLiteral("Sign in failed."));
    EXPECT_FALSE(c.isProgressAnimating());
    const auto errors = analytics->errors();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first().report.domain, QStringLiteral("Kivra.AuthController.loginFailed"));
    EXPECT_EQ(errors.first().report.code, 1);
}

TEST_F(VeskAuthControllerTest, APageThatFailedToLoadIsLoadedAgainTwoSecondsAfterTheScreenShowsAgain)
{
    // Asks the service to cut the next connection for this path. The order counts for a single
    // request, so the reload later in the test gets its answer.
    const TestHttp::Answer fault = TestHttp::postJson(at(QStringLiteral("/__test/drop-next")),
                                                      QJsonDocument(QJsonObject{{"path", kPagePath}}));
    ASSERT_EQ(fault.status, 200);
    VeskAuthController& c = openScreen(false);
    ASSERT_TRUE(c.failed()) << "the cut connection counts as a failed load";
    // The failed state in place of a blank page.
    EXPECT_EQ(c.webViewOpacity(), 0.0);
    EXPECT_EQ(c.progressOpacity(), 1.0);
    EXPECT_EQ(c.progressLabel()->text(), QStringLiteral("Sign in failed."));

    c.hide();
    QElapsedTimer elapsed;
    // Started before show(), so the measured time covers the whole delay and the load after it.
    elapsed.start();
    c.show();
    // Listening after show() misses nothing, since the reload starts about two seconds later. The
    // 15 seconds cover that delay and the load.
    const std::optional<bool> loaded = waitForLoad(c.webView(), 15000);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_TRUE(*loaded);
    // Less than 2000 because Qt's coarse timers may be off by 5 percent, which is 100 ms of two
    // seconds.
    EXPECT_GE(elapsed.elapsed(), 1900);
    EXPECT_FALSE(c.failed());
    EXPECT_FALSE(c.pageFailedToLoad());
    EXPECT_EQ(c.webViewOpacity(), 1.0);
    EXPECT_EQ(c.progressOpacity(), 0.0);
    EXPECT_EQ(evaluate(c.webView(), QStringLiteral("document.title")).toString(),
              QStringLiteral("Sign in to Kivra"));
}

// A sign-in page that answers with an error, never answers, or cannot be
// reached: "Sign in failed." in the window and one log line with the address
// and what went wrong.
TEST_F(VeskAuthControllerTest, APageThatCannotLoadShowsTheFailedStateAndLogsWhy)
{
    SilentServer silent;
    ASSERT_TRUE(silent.isListening());
    QUrl closed;
    {
        // The server is destroyed at the end of this block and its port closes with it. The
        // address, copied out before, then points at a port where nothing listens, which gives a
        // refused connection.
        SilentServer gone;
        closed = gone.address();
    }
    // Only the silent server waits for the limit; the others keep the default,
    // so a slow start of the web engine cannot turn their error into a time-out.
    using std::chrono::milliseconds;
    // Each case names the limit, the base address for downloads, a step to run just before
    // loading, and a piece of text the log line must contain.
    const struct
    {
        const char* what;
        milliseconds limit;
        QString downloads;
        std::function<void()> prepare;
        QString error;
    } cases[] = {
        {"the server answers 500", VeskAuthController::DefaultLoadTimeLimit,
         at(QStringLiteral("/downloads")).toString(),
         [] {
             ASSERT_EQ(TestHttp::postJson(at(QStringLiteral("/__test/fail-next")),
                                          QJsonDocument(QJsonObject{{"path", kPagePath}, {"status", 500}}))
                           .status,
                       200);
         },
         QStringLiteral("HTTP status 500")},
        {"the server never answers", milliseconds(1500),
         silent.address().toString() + QStringLiteral("/downloads"), [] {},
         QStringLiteral("no answer within 1500 ms")},
        {"nothing listens", VeskAuthController::DefaultLoadTimeLimit,
         closed.toString() + QStringLiteral("/downloads"), [] {}, QStringLiteral("ERR_CONNECTION_REFUSED")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Limit, address and fault are all in place before the screen is made, so its first load
        // already meets them. The log is cleared to let the line count below hold for this case
        // alone.
        VeskAuthController::setLoadTimeLimit(c.limit);
        log.clear();
        UserDefaults::standard().setString(QStringLiteral("downloadsurl"), c.downloads);
        c.prepare();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        screen = new VeskAuthController(window.get());
        layout->addWidget(screen);
        window->show();
        const QString page = c.downloads + QStringLiteral("/webviews/login-kivra/index.html");

        // The case's own limit is added to a fixed 15 seconds: 16500 ms for the silent server,
        // whose failure cannot come before its 1500 ms are over.
        ASSERT_TRUE(spinUntil([this] { return screen->pageFailedToLoad(); },
                              15000 + static_cast<int>(milliseconds(c.limit).count())));
        EXPECT_TRUE(screen->failed());
        EXPECT_EQ(screen->progressLabel()->text(), QStringLiteral("Sign in failed."));
        EXPECT_TRUE(screen->progressLabel()->isVisibleTo(window.get()));
        EXPECT_EQ(screen->progressOpacity(), 1.0);
        EXPECT_EQ(screen->webViewOpacity(), 0.0);
        EXPECT_FALSE(screen->isProgressAnimating());
        // Leaves time for a second report of the same failure, which would make the line count 2.
        spinFor(300);
        const auto lines = log.startingWith(QStringLiteral("[login] the sign-in page did not load: "));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0].level, spdlog::level::warn);
        EXPECT_TRUE(lines[0].message.contains(page)) << lines[0].message.toStdString();
        EXPECT_TRUE(lines[0].message.contains(c.error)) << lines[0].message.toStdString();
        // Takes the screen down before the next case changes the settings.
        window.reset();
    }
}

TEST_F(VeskAuthControllerTest, ProgressStatesShowTheirTextAndViews)
{
    VeskAuthController& c = openScreen();
    struct Step
    {
        bool failed;
        bool inProgress;
        QString text;
        double webView;
        double progress;
        bool animating;
    };
    // The rows run in order on one screen. While in progress, the page is hidden and the progress
    // view shown. Once out of progress, the page is back even when the sign-in failed, unlike
    // after a failed load, where the progress view stays up to carry the message. The last row
    // animates although its view has opacity 0: the animation stops for the failed state, not for
    // the end of progress.
    const Step steps[] = {
        {false, true, QStringLiteral("Signing in..."), 0.0, 1.0, true},
        {true, false, QStringLiteral("Sign in failed."), 1.0, 0.0, false},
        {false, false, QStringLiteral("Signing out..."), 1.0, 0.0, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text.toStdString());
        c.setFailed(step.failed);
        // The false asks for the change without animation, so the opacities can be read straight
        // after the call. The failed flag is set first because the text depends on both.
        c.authInProgress(step.inProgress, false);
        EXPECT_EQ(c.progressLabel()->text(), step.text);
        EXPECT_EQ(c.webViewOpacity(), step.webView);
        EXPECT_EQ(c.progressOpacity(), step.progress);
        EXPECT_EQ(c.isProgressAnimating(), step.animating);
    }
}

TEST_F(VeskAuthControllerTest, AnimatedProgressEntersAtOnceAndLeavesTwoSecondsLater)
{
    VeskAuthController& c = openScreen();

    c.authInProgress(true);
    EXPECT_TRUE(spinUntil([&c] { return c.progressOpacity() == 1.0 && c.webViewOpacity() == 0.0; }, 2000));

    c.authInProgress(false);
    // The text changes at once, while the views wait for the delayed leave.
    EXPECT_EQ(c.progressLabel()->text(), QStringLiteral("Signing out..."));
    // One second is half of the delay, so the web view must still be hidden. The wait after it
    // allows three more seconds for a change due in about one.
    spinFor(1000);
    EXPECT_EQ(c.webViewOpacity(), 0.0) << "still in progress a second later";
    EXPECT_TRUE(spinUntil([&c] { return c.progressOpacity() == 0.0 && c.webViewOpacity() == 1.0; }, 3000));

    // Back into progress before a pending leave ran: the leave must not undo it.
    c.authInProgress(false);
    spinFor(500);
    c.authInProgress(true);
    // The leave asked for at 0 ms is due at about 2000 ms. Progress came back at 500 ms and this
    // wait ends at 3000 ms, well past the point where the old leave would have run.
    spinFor(2500);
    EXPECT_EQ(c.progressOpacity(), 1.0);
    EXPECT_EQ(c.webViewOpacity(), 0.0);
    EXPECT_EQ(c.progressLabel()->text(), QStringLiteral("Signing in..."));
}

} // namespace
