#include "foundation/KivraConstants.h"
#include "service/VSKAccount.h"
#include "support/TestFiles.h"
#include "upload/AutoUploadFixture.h"
#include "upload/ScreenshotFileStatus.h"

#include <QElapsedTimer>

#include <fcntl.h>
#include <unistd.h>

class AutoUploadOfferTest : public AutoUploadFixture
{
protected:
    // What the controller says when it does not listen for the offer.
    static constexpr const char* kAnswered =
        "[autoupload] not monitoring for screenshots: auto-upload is on or the prompt was already answered";

    // Waits until `count` checks have finished.
    bool waitForChecks(int count, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return checks >= count; }, timeoutMs);
    }
    // Waits (processing events) for a log line containing the text.
    bool logged(const QString& text)
    {
        return QTest::qWaitFor([&] { return log.anyContains(text); }, 10000);
    }
    // The offer is declined for the account with that uid.
    static void declineFor(const QString& uid)
    {
        VeskPreferences::avoidShowingAutoUploadPrompt();
        VeskPreferences::setAutouploadScreenshotsRemindDate(QDateTime());
        VeskPreferences::setAutoUploadPromptAccountUid(uid);
    }
};

TEST_F(AutoUploadOfferTest, ListensOnlyWhileTheOfferMayStillBeMade)
{
    struct Case
    {
        const char* name;
        bool autoupload;
        bool offerFlag;
        qint64 remindInSeconds; // 0: no remind date
        bool listens;
    };
    const Case cases[] = {
        {"never offered", false, true, 0, true},
        {"postponed to tomorrow", false, false, 86400, true},
        {"declined", false, false, 0, false},
        {"automatic upload on", true, false, 0, false},
        {"automatic upload on, offer flag still up", true, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VeskPreferences::setAutouploadScreenshots(c.autoupload);
        c.offerFlag ? VeskPreferences::allowShowingAutoUploadPrompt()
                    : VeskPreferences::avoidShowingAutoUploadPrompt();
        VeskPreferences::setAutouploadScreenshotsRemindDate(
            c.remindInSeconds ? QDateTime::currentDateTimeUtc().addSecs(c.remindInSeconds) : QDateTime());
        log.clear();
        offers().beginListeningForScreenshots();
        if (c.listens) {
            EXPECT_TRUE(QTest::qWaitFor([] { return offers().isListening(); }, 10000));
            EXPECT_EQ(offers().watchedDirectory(), folder);
            EXPECT_TRUE(log.anyContains(
                QStringLiteral("[autoupload] monitoring for screenshots started in %1 (0 existing entries)")
                    .arg(folder)));
        } else {
            EXPECT_TRUE(logged(kAnswered));
            EXPECT_FALSE(offers().isListening());
        }
        offers().stopListeningForScreenshots();
    }
}

TEST_F(AutoUploadOfferTest, AMissingFolderOrAStopDuringSetUpLeavesNothingWatched)
{
    // Stopped before the set-up came back: nothing is installed.
    offers().beginListeningForScreenshots();
    offers().stopListeningForScreenshots();
    EXPECT_TRUE(logged("[autoupload] not monitoring for screenshots: listener was stopped while setting up"));
    EXPECT_FALSE(offers().isListening());

    // A newer start wins over an older one still setting up.
    offers().beginListeningForScreenshots();
    offers().beginListeningForScreenshots();
    EXPECT_TRUE(QTest::qWaitFor([] { return offers().isListening(); }, 10000));
    offers().stopListeningForScreenshots();

    // No screenshot folder, no pictures folder, no Desktop.
    ASSERT_TRUE(QDir(QDir::homePath() + "/Pictures").removeRecursively());
    const QString desktop = QDir::homePath() + "/Desktop";
    QDir(desktop).removeRecursively();
    EXPECT_EQ(VeskAutoUploadController::systemScreenshotDirectory(), desktop);
    log.clear();
    offers().beginListeningForScreenshots();
    EXPECT_TRUE(logged("[autoupload] not monitoring for screenshots: can't open folder " + desktop +
                       " (access denied or missing)"));
    EXPECT_FALSE(offers().isListening());

    // A file where the folder should be.
    TestFiles::write(desktop, "not a folder");
    log.clear();
    offers().beginListeningForScreenshots();
    EXPECT_TRUE(logged("[autoupload] not monitoring for screenshots: can't open folder"));
    EXPECT_FALSE(offers().isListening());
    QFile::remove(desktop);

    if (::geteuid() != 0) { // root reads every folder
        ASSERT_TRUE(QDir().mkpath(desktop));
        QFile::setPermissions(desktop, QFileDevice::WriteOwner);
        log.clear();
        offers().beginListeningForScreenshots();
        EXPECT_TRUE(logged("[autoupload] not monitoring for screenshots: can't open folder"));
        EXPECT_FALSE(offers().isListening());
        QFile::setPermissions(desktop,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

TEST_F(AutoUploadOfferTest, TheScreenshotFolderFollowsThePicturesFolder)
{
    const QString home = QDir::homePath();
    EXPECT_EQ(VeskAutoUploadController::systemScreenshotDirectory(), home + "/Pictures/Screenshots");
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_EQ(VeskAutoUploadController::systemScreenshotDirectory(), home + "/Pictures");

    // The pictures folder named in the user's folder settings.
    const QString dirs =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/user-dirs.dirs";
    TestFiles::write(dirs, "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    ASSERT_TRUE(QDir().mkpath(home + "/Bilder"));
    EXPECT_EQ(VeskAutoUploadController::systemScreenshotDirectory(), home + "/Bilder");
    ASSERT_TRUE(QDir().mkpath(home + "/Bilder/Screenshots"));
    EXPECT_EQ(VeskAutoUploadController::systemScreenshotDirectory(), home + "/Bilder/Screenshots");
    QFile::remove(dirs);
}

TEST_F(AutoUploadOfferTest, OffersTheNewestNewScreenshotOnceAfterTheFolderCalmsDown)
{
    const QString old = screenshot("Screenshot from 2026-12-01 10-00-00.png");
    listen();
    // Touched, written again, renamed: an entry present at the start never counts.
    write(old, pngBytes(Qt::blue));
    ASSERT_TRUE(waitForChecks(1));
    EXPECT_TRUE(alerts.isEmpty());

    // A burst of changes 100 ms apart: one check, half a second after the last.
    const int before = checks;
    screenshot(".Screenshot hidden.png");
    QTest::qWait(100); // the burst's changes come 0.1 s apart
    const QString first = screenshot("Screenshot_20261216_101010.png");
    QTest::qWait(100); // the burst's changes come 0.1 s apart
    const QString second = screenshot("Screen Shot 2026-12-16 at 10.10.11.png");
    QElapsedTimer sinceLast;
    sinceLast.start();
    answerNextAlertWith(0); // "Choose folder..."
    ASSERT_TRUE(waitForChecks(before + 1));
    EXPECT_GE(sinceLast.elapsed(), 450);
    ASSERT_NE(folderDialog(), nullptr);
    EXPECT_EQ(checks, before + 1);
    EXPECT_EQ(alerts, QStringList{"Upload new screenshots to Kivra?"});
    EXPECT_EQ(eventsNamed("modal_autoupload_opened").size(), 1);

    // The later of the two new screenshots; on equal dates the one listed first.
    const auto firstDate = ScreenshotFileStatus::read(first).creationDate();
    const auto secondDate = ScreenshotFileStatus::read(second).creationDate();
    QString expected = secondDate > firstDate ? second : first;
    if (firstDate == secondDate) {
        const QStringList listed = QDir(folder).entryList(QDir::Files, QDir::Unsorted);
        expected = listed.indexOf(QFileInfo(first).fileName()) < listed.indexOf(QFileInfo(second).fileName())
                       ? first
                       : second;
    }
    ASSERT_NE(offers().promptViewController(), nullptr);
    EXPECT_EQ(offers().promptViewController()->triggeringPath(), expected);

    // Offered: the flag is down for this account and nothing listens; a
    // cancelled folder dialog leaves it so.
    EXPECT_FALSE(VeskPreferences::shouldShowAutoUploadPrompt());
    EXPECT_EQ(VeskPreferences::autoUploadPromptAccountUid(),
              VeskAccountController::sharedController().account()->uid());
    EXPECT_FALSE(offers().isListening());
    folderDialog()->reject();
    ASSERT_TRUE(
        QTest::qWaitFor([] { return !offers().promptViewController()->window()->isVisible(); }, 10000));
    EXPECT_FALSE(VeskPreferences::shouldAutouploadScreenshots());
    EXPECT_TRUE(VeskPreferences::screenshotsURL().isEmpty());
    EXPECT_TRUE(records.isEmpty());
    log.clear();
    offers().beginListeningForScreenshots();
    EXPECT_TRUE(logged(kAnswered)) << "an answered offer is not made again";
    EXPECT_FALSE(offers().isListening());
}

TEST_F(AutoUploadOfferTest, AnUnmarkedFileGetsOneMoreLookAndOldOrHiddenFilesNone)
{
    // Made before listening began, moved in afterwards.
    const QString outside = QDir::homePath() + "/Screenshot early.png";
    write(outside, pngBytes());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return ScreenshotFileStatus::read(outside).creationDate() < ScreenshotFileStatus::fileSystemNow();
        },
        10000));
    listen();
    ASSERT_TRUE(QFile::rename(outside, folder + "/Screenshot early.png"));
    ASSERT_TRUE(waitForChecks(1));

    // An ordinary file: one more check 1.5 s later, then no more.
    int before = checks;
    write("notes.txt", "hello");
    ASSERT_TRUE(waitForChecks(before + 1));
    QElapsedTimer retry;
    retry.start();
    ASSERT_TRUE(waitForChecks(before + 2, 3000));
    EXPECT_GE(retry.elapsed(), 1400);
    QTest::qWait(VeskAutoUploadController::RetryDelayMs + 1000); // past the time of a second retry
    EXPECT_EQ(checks, before + 2);

    // A screenshot with "Touch Bar" in its path: no offer, still listening.
    before = checks;
    write("Touch Bar Shot 1.png", pngBytes(), true);
    ASSERT_TRUE(waitForChecks(before + 1));
    EXPECT_TRUE(offers().isListening());

    // A hidden screenshot renamed to a plain name is a new entry.
    write(".Screenshot pending.png", pngBytes());
    ASSERT_TRUE(waitForChecks(before + 2));
    EXPECT_TRUE(alerts.isEmpty());
    answerNextAlertWith(2); // "Don't ask again"
    ASSERT_TRUE(QFile::rename(folder + "/.Screenshot pending.png", folder + "/Screenshot pending.png"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.isEmpty(); }, 10000));
    EXPECT_EQ(eventsNamed("modal_autoupload_canceled").size(), 1);
    EXPECT_EQ(eventsNamed("modal_autoupload_canceled").value(0).properties, (QVariantMap{{"step", "main"}}));
    EXPECT_FALSE(offers().isListening());
    EXPECT_EQ(offers().promptViewController(), nullptr);
}

TEST_F(AutoUploadOfferTest, RemindMeLaterWaitsADay)
{
    listen();
    answerNextAlertWith(1); // "Remind me later"
    screenshot("Screenshot 1.png");
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.size() == 1; }, 10000));
    const QDateTime remind = VeskPreferences::autouploadScreenshotsRemindDate();
    EXPECT_NEAR(double(QDateTime::currentDateTimeUtc().secsTo(remind)), 86400.0, 5.0);
    EXPECT_EQ(eventsNamed("modal_autoupload_remind_later").value(0).properties,
              (QVariantMap{{"step", "main"}}));
    ASSERT_TRUE(QTest::qWaitFor([] { return offers().isListening(); }, 10000)) << "listening goes on";

    // Within the day: checked, not offered.
    int before = checks;
    screenshot("Screenshot 2.png");
    ASSERT_TRUE(waitForChecks(before + 1));
    QTest::qWait(200); // an offer would follow the check at once
    EXPECT_EQ(alerts.size(), 1);

    // A day later the next screenshot is offered.
    clockOffsetSeconds = 86400;
    answerNextAlertWith(2);
    screenshot("Screenshot 3.png");
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.size() == 2; }, 10000));
    EXPECT_FALSE(VeskPreferences::autouploadScreenshotsRemindDate().isValid());
    EXPECT_FALSE(offers().isListening());
}

TEST_F(AutoUploadOfferTest, AnotherAccountMakesTheOfferAgain)
{
    const auto authenticate = [](const QString& uid) {
        offers().accountDidAuthenticate(
            std::make_shared<VSKAccount>(uid, "a@example.com", "token", "refresh"));
    };
    declineFor("1111");
    log.clear();
    authenticate("1111");
    EXPECT_TRUE(logged(kAnswered)) << "the same account keeps its answer";
    EXPECT_FALSE(offers().isListening());

    VeskPreferences::setAutouploadScreenshots(true);
    log.clear();
    authenticate("2222");
    EXPECT_TRUE(logged(kAnswered)) << "automatic upload is on";
    EXPECT_FALSE(VeskPreferences::shouldShowAutoUploadPrompt());
    EXPECT_FALSE(offers().isListening());
    VeskPreferences::setAutouploadScreenshots(false);

    VeskPreferences::setAutouploadScreenshotsRemindDate(QDateTime::currentDateTimeUtc().addSecs(3600));
    authenticate("2222");
    EXPECT_TRUE(QTest::qWaitFor([] { return offers().isListening(); }, 10000));
    EXPECT_TRUE(VeskPreferences::shouldShowAutoUploadPrompt());
    EXPECT_FALSE(VeskPreferences::autouploadScreenshotsRemindDate().isValid());
}

TEST_F(AutoUploadOfferTest, NothingIsCheckedWithoutAnAccountOrANetwork)
{
    listen();
    reachable = false;
    screenshot("Screenshot offline.png");
    ASSERT_TRUE(waitForChecks(1));
    QTest::qWait(VeskAutoUploadController::RetryDelayMs + 1000); // past the time of a retry
    EXPECT_EQ(checks, 1) << "no retry is scheduled";
    EXPECT_TRUE(alerts.isEmpty());

    reachable = true;
    const auto account = VeskAccountController::sharedController().account();
    signOut();
    screenshot("Screenshot signed out.png");
    ASSERT_TRUE(waitForChecks(2));
    QTest::qWait(300); // an offer would follow the check at once
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_TRUE(offers().isListening());

    // Back online and signed in: the next change finds the newest screenshot.
    VeskAccountController::sharedController().setAccount(account);
    answerNextAlertWith(2);
    screenshot("Screenshot online.png");
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.size() == 1; }, 10000));
}

TEST_F(AutoUploadOfferTest, AFolderOfTwentyThousandEntriesIsListedAndWatched)
{
    for (int i = 0; i < 20000; ++i) {
        const QByteArray path = QFile::encodeName(folder + QStringLiteral("/file-%1.txt").arg(i));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    listen();
    EXPECT_TRUE(log.anyContains("(20000 existing entries)"));
    answerNextAlertWith(2);
    screenshot("Screenshot among many.png");
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.size() == 1; }, 10000));
}
