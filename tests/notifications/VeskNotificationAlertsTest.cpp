/*
 * Raises upload failures and other errors through VeskNotification and checks the alerts they put
 * on screen. Each test reports a problem, waits until the expected number of KivraAlert widgets is
 * visible, ends them by a button or Escape, and then looks at what the recording host was asked to
 * do. Where no new alert may appear there is nothing to wait for, so the work queued to the main
 * thread is drained before counting. An upload failure is held back while one with the same title
 * is current, whereas other errors stack up.
 */
#include "notifications/NotificationBusFixture.h"

#include "foundation/MainThreadMarks.h"

#include "foundation/VeskPreferences.h"
#include "foundation/ui/windows/KivraAlert.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <algorithm>

namespace {

// The alerts now on screen, oldest first.
QList<KivraAlert*> visibleAlerts()
{
    QList<KivraAlert*> alerts;
    // Hidden alerts are passed over, so one that has closed but is not yet deleted no longer
    // counts.
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* alert = qobject_cast<KivraAlert*>(widget); alert && alert->isVisible())
            alerts << alert;
    return alerts;
}

QStringList titles(const KivraAlert* alert)
{
    QStringList texts;
    for (const QPushButton* button : alert->alertButtons())
        texts << button->text();
    return texts;
}

void press(KivraAlert* alert, const QString& title)
{
    for (QPushButton* button : alert->alertButtons())
        if (button->text() == title) {
            button->click();
            // Stops at once, since the click may end the alert and its buttons should not be
            // touched after that.
            return;
        }
    // Marks the test as failed without stopping it; the caller's next wait then runs its course.
    ADD_FAILURE() << "no button " << title.toStdString();
}

bool waitForAlerts(qsizetype count)
{
    return QTest::qWaitFor([count] { return visibleAlerts().size() == count; }, 10000);
}

} // namespace

class VeskNotificationAlertsTest : public NotificationBusFixture
{
protected:
    void SetUp() override
    {
        NotificationBusFixture::SetUp();
        VeskPreferences::registerDefaults();
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
        window->show();
        // The host gets a plain pointer while the fixture keeps ownership. Alerts take this window
        // as their parent.
        host->window = window.get();
    }
    void TearDown() override
    {
        QList<QPointer<KivraAlert>> closed;
        for (KivraAlert* alert : visibleAlerts()) {
            // Noted before closing. A QPointer turns null when its alert is deleted, which is what
            // the wait below looks for.
            closed << alert;
            alert->closeAlert();
        }
        // Closed alerts delete themselves.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return std::all_of(closed.begin(), closed.end(), [](const auto& alert) { return !alert; });
            },
            10000));
        // Cleared before the window is destroyed, so the host is not left pointing at it.
        host->window = nullptr;
        window.reset();
        NotificationBusFixture::TearDown();
    }

    std::unique_ptr<QWidget> window;
};

TEST_F(VeskNotificationAlertsTest, UploadFailureOffersRetryOnceAndShowsAgainAfterItCloses)
{
    VeskNotification::notifyUploadErrorWithTitle("Upload failed", "The file could not be sent.");
    ASSERT_TRUE(waitForAlerts(1));
    KivraAlert* alert = visibleAlerts().first();
    EXPECT_EQ(alert->messageText(), "Upload failed");
    EXPECT_EQ(alert->informativeText(), "The file could not be sent.");
    EXPECT_EQ(titles(alert), (QStringList{"Retry", "Cancel"}));
    EXPECT_EQ(alert->parentWidget(), window.get());
    EXPECT_EQ(host->windowsShown, 1);
    EXPECT_EQ(VeskNotification::sharedInstance().currentAlert(), alert);

    // The same failure again (from a worker thread too) adds no second alert.
    VeskNotification::notifyUploadErrorWithTitle("Upload failed", "again");
    // join() only ensures that the worker has made its call. Showing an alert is work for the main
    // thread, so the queue is drained before the alerts are counted.
    std::thread([] { VeskNotification::notifyUploadErrorWithTitle("Upload failed", "again"); }).join();
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    EXPECT_EQ(visibleAlerts().size(), 1);

    press(alert, "Retry");
    ASSERT_TRUE(waitForAlerts(0));
    // The failure was reported three times, but one alert and one press make one retry.
    EXPECT_EQ(host->retries, 1);
    // With no current alert left, the same title is free to be shown again, as the next report
    // does.
    EXPECT_EQ(VeskNotification::sharedInstance().currentAlert(), nullptr);

    VeskNotification::notifyUploadErrorWithTitle("Upload failed", "later");
    ASSERT_TRUE(waitForAlerts(1));
    press(visibleAlerts().first(), "Cancel");
    ASSERT_TRUE(waitForAlerts(0));
    EXPECT_EQ(host->retries, 1);
}

TEST_F(VeskNotificationAlertsTest, UploadFailureWithAnotherTitleReplacesTheCurrentOne)
{
    VeskNotification::notifyUploadErrorWithTitle("First", "a");
    ASSERT_TRUE(waitForAlerts(1));
    KivraAlert* first = visibleAlerts().first();
    VeskNotification::notifyUploadErrorWithTitle("Second", "b");
    // The first alert stays on screen; only the place of the current one passes to the second.
    ASSERT_TRUE(waitForAlerts(2));
    KivraAlert* second = VeskNotification::sharedInstance().currentAlert();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->messageText(), "Second");

    // The first one ending leaves the newer one current, so it is not doubled.
    press(first, "Cancel");
    ASSERT_TRUE(waitForAlerts(1));
    EXPECT_EQ(VeskNotification::sharedInstance().currentAlert(), second);
    VeskNotification::notifyUploadErrorWithTitle("Second", "b");
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    EXPECT_EQ(visibleAlerts().size(), 1);
}

TEST_F(VeskNotificationAlertsTest, AlertNoticesOffSilenceTheUploadFailureOnly)
{
    UserDefaults::standard().setBool(QStringLiteral("showAlertsNotifications"), false);
    VeskNotification::notifyUploadErrorWithTitle("Upload failed", "x");
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    EXPECT_TRUE(visibleAlerts().isEmpty());
    // An ordinary error does not depend on this preference, so its alert still appears.
    VeskNotification::notifyErrorWithTitle("Access denied", "Access was blocked to the requested resource.");
    ASSERT_TRUE(waitForAlerts(1));
    EXPECT_EQ(titles(visibleAlerts().first()), QStringList{"OK"});
}

TEST_F(VeskNotificationAlertsTest, ErrorAlertButtonsAndWhatEndingItDoes)
{
    const struct
    {
        const char* name;
        QString link;
        QStringList buttons;
        QString press; // empty: Escape
        // Escape acts as the way out that the buttons offer: with OK alone it counts as OK and the
        // behaviour runs, with Cancel present it counts as Cancel and does not. The logout link
        // gets no Cancel, so neither way avoids it.
        bool behaviourRuns;
    } cases[] = {
        {"no link, OK", {}, {"OK"}, "OK", true},
        {"no link, Escape", {}, {"OK"}, {}, true},
        {"link, OK", "orvane://flyout", {"OK", "Cancel"}, "OK", true},
        {"link, Cancel", "orvane://flyout", {"OK", "Cancel"}, "Cancel", false},
        {"link, Escape", "https://kivra.example/help", {"OK", "Cancel"}, {}, false},
        {"logout, OK", "orvane://logout", {"OK"}, "OK", true},
        {"logout, Escape", "orvane://logout", {"OK"}, {}, true},
    };
    for (const auto& c : cases) {
        int runs = 0;
        // The callback refers to a counter that lives for one round, so each round has to finish
        // with its alert before the next begins.
        VeskNotification::notifyErrorWithTitle("Something went wrong", "words", c.link, [&runs] { ++runs; });
        ASSERT_TRUE(waitForAlerts(1)) << c.name;
        KivraAlert* alert = visibleAlerts().first();
        EXPECT_EQ(titles(alert), c.buttons) << c.name;
        EXPECT_EQ(alert->messageText(), "Something went wrong") << c.name;
        EXPECT_FALSE(KivraAlert::isShown()) << c.name; // plain alerts leave the flag alone
        if (c.press.isEmpty())
            QTest::keyClick(alert, Qt::Key_Escape);
        else
            press(alert, c.press);
        ASSERT_TRUE(waitForAlerts(0)) << c.name;
        // The behaviour may still be queued when the alert has vanished; draining also lets an
        // unwanted second run show itself.
        ASSERT_TRUE(MainThreadMarks::waitForQueued());
        EXPECT_EQ(runs, c.behaviourRuns ? 1 : 0) << c.name;
    }
}

TEST_F(VeskNotificationAlertsTest, OKOfTheLinkAlertOpensTheLinkAndASecondAlertStacksOnTheFirst)
{
    VeskNotification::notifyErrorWithTitle("Sign in again", "Your session ended.",
                                           QStringLiteral("orvane://flyout"));
    ASSERT_TRUE(waitForAlerts(1));
    KivraAlert* first = visibleAlerts().first();
    VeskNotification::notifyErrorWithTitle("Second", "words");
    ASSERT_TRUE(waitForAlerts(2));
    // The newer alert is found by not being the first, whichever place it takes in the list.
    KivraAlert* second = visibleAlerts().at(0) == first ? visibleAlerts().at(1) : visibleAlerts().at(0);
    EXPECT_EQ(second->parentWidget(), first);

    // The second alert is a child of the first and would be destroyed along with it, so it is
    // ended first.
    press(second, "OK");
    ASSERT_TRUE(waitForAlerts(1));
    EXPECT_TRUE(host->urls.isEmpty());
    press(first, "OK");
    ASSERT_TRUE(waitForAlerts(0));
    // The link may reach the host after the alert has gone, hence a wait of its own.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !host->urls.isEmpty(); }, 2000));
    EXPECT_EQ(host->urls, QList<QUrl>{QUrl("orvane://flyout")});
}
