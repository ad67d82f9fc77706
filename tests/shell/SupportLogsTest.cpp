/*
 * Follows the application logs from the log folder into a ZIP archive and on to a support mail, an
 * upload or the file manager. The fixture puts recording handlers in place of the desktop and the
 * application services, so the tests read what would have been opened, revealed, mailed or
 * uploaded from lists. The signed-in plan decides the route: a free account gets the archive
 * attached, a paid one uploads it and mails the share link. Archiving answers through a callback,
 * so the tests pump the event loop until a result shows up. Handlers, account and services are
 * global and have to be reset after each test.
 */
#include "foundation/ApplicationServices.h"
#include "foundation/VeskConstants.h"
#include "foundation/VeskPath.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/DesktopOpener.h"
#include "service/VSKAccount.h"
#include "service/VSKPlan.h"
#include "service/VeskAccountController.h"
#include "shell/VeskSupportManager.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <optional>

namespace {
// Keeps uploads and errors for the tests to read. An upload answers at once, before
// uploadFileAndThen returns, with a fixed share link or, when uploadWorks is false, with failure
// and an empty link.
class RecordingServices final : public ApplicationServices
{
public:
    void notifyError(const QString& title, const QString& description) override
    {
        // Title and description are joined with a bar, so one string comparison covers both and
        // shows where they divide.
        errors.append(title + QLatin1Char('|') + description);
    }
    void showModalAlert(const QString&, const QString&) override {}
    void signOut(const QString&) override {}
    void showMainWindow() override {}
    void uploadFileAndThen(const QString& path, std::function<void(bool, QString)> completion) override
    {
        uploads.append(path);
        completion(uploadWorks,
                   uploadWorks ? QStringLiteral("https://share.example/d/abc?x=1&y=2") : QString());
    }
    bool uploadWorks = true;
    QStringList uploads;
    QStringList errors;
};

// Processes events in slices of up to 20 ms until the condition holds or the time is up. The
// condition is asked once more at the end, so a result that arrives in the last slice still
// counts.
bool waitFor(const std::function<bool()>& condition, int milliseconds = 10000)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

const QString kFirstLine =
    QStringLiteral("\nNote from Kivra: We are adding the following logs to help diagnose any issues you "
                   "might be contacting us "
                   "about. Feel free to delete them if you feel they contain private information.");
} // namespace

class SupportLogsTest : public KivraTest
{
protected:
    void SetUp() override
    {
        // The base class sets up first and is torn down last, so its environment is there for as
        // long as the handlers are installed.
        KivraTest::SetUp();
        services = std::make_shared<RecordingServices>();
        ApplicationServices::install(services);
        // These handlers capture the fixture, so TearDown has to remove them before it is
        // destroyed; a later call would reach a dead object.
        DesktopOpener::setOpenHandler([this](const QUrl& url) { opened.append(url); });
        DesktopOpener::setRevealHandler([this](const QString& path) { revealed.append(path); });
        DesktopOpener::setComposeHandler([this](const DesktopOpener::Email& email) { mails.append(email); });
        VeskAccountController::sharedController().setAccount(nullptr);
    }
    void TearDown() override
    {
        VeskAccountController::sharedController().setAccount(nullptr);
        DesktopOpener::setOpenHandler({});
        DesktopOpener::setRevealHandler({});
        DesktopOpener::setComposeHandler({});
        ApplicationServices::install(nullptr);
        VeskSupportManager::setZipTimeoutForTesting(60000);
        // A null savedPath means that fakeZip did not run and PATH was left alone.
        if (!savedPath.isNull())
            qputenv("PATH", savedPath);
        KivraTest::TearDown();
    }

    void writeLog(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(VeskSupportManager::logsDirectory());
        // The file is closed, and its bytes written out, when this object goes out of scope, so a
        // log is complete before the archive is made.
        QFile file(VeskSupportManager::logsDirectory() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    void signIn(const QString& planCode, const QString& email = QStringLiteral("ann@example.com"))
    {
        auto account =
            std::make_shared<VSKAccount>(QStringLiteral("u1"), email, QStringLiteral("token"), QString());
        auto plan = std::make_shared<VSKPlan>();
        plan->setPlanCode(planCode);
        // A paid plan gets an expiration 30 days ahead, so it is still running during the test;
        // the free plan has none.
        if (planCode != QLatin1String("free"))
            plan->setExpiration(QDateTime::currentDateTimeUtc().addDays(30));
        account->setPlan(plan);
        VeskAccountController::sharedController().setAccount(account);
    }

    // Puts a "zip" running the shell text first on PATH.
    void fakeZip(const QByteArray& script)
    {
        const QString folder = TestEnvironment::root() + QStringLiteral("/fakebin");
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/zip"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + script + "\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Meant to run once per test: a second call would save the already changed PATH, and
        // TearDown would then restore that one.
        savedPath = qgetenv("PATH");
        // The old PATH stays behind the new folder, so the script still finds programs such as
        // sleep.
        qputenv("PATH", folder.toLocal8Bit() + ':' + savedPath);
    }

    // Asks for the archive and waits for the answer. An empty optional means that the callback
    // never came, while an empty URL is the answer that there is no archive, so comparing with
    // QUrl() fails if the callback is missing.
    std::optional<QUrl> zipNow()
    {
        std::optional<QUrl> result;
        int calls = 0;
        VeskSupportManager::sharedManager().getLogFilesInZIP([&](const QUrl& archive) {
            result = archive;
            ++calls;
        });
        waitFor([&] { return result.has_value(); });
        // A second answer would arrive on the same loop.
        QCoreApplication::processEvents();
        EXPECT_LE(calls, 1);
        return result;
    }

    std::shared_ptr<RecordingServices> services;
    QList<QUrl> opened;
    QStringList revealed;
    QList<DesktopOpener::Email> mails;
    QByteArray savedPath;
};

TEST_F(SupportLogsTest, ZipHoldsEveryLogFileInTheTemporaryFolder)
{
    writeLog("kivra-20260102-000000-000.log", "older line\n");
    writeLog("kivra-20260103-000000-000.log", "newer line\n");

    const auto archive = zipNow();
    ASSERT_TRUE(archive.has_value());
    ASSERT_TRUE(archive->isLocalFile());
    const QString path = archive->toLocalFile();
    EXPECT_TRUE(path.startsWith(VeskPath::temporaryDirectory())) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral(".zip")));

    QProcess list;
    // With -Z1 unzip prints bare entry names, one on each line. The comparison therefore also
    // shows that the logs lie in the archive without a folder path.
    list.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), path});
    ASSERT_TRUE(list.waitForFinished(10000));
    QStringList names =
        QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    names.sort();
    EXPECT_EQ(names, (QStringList{"kivra-20260102-000000-000.log", "kivra-20260103-000000-000.log"}));
}

TEST_F(SupportLogsTest, NoArchiveWhenThereAreNoLogsOrZipFails)
{
    EXPECT_EQ(zipNow(), QUrl()) << "no log files";

    writeLog("kivra-20260103-000000-000.log", "line\n");
    struct Case
    {
        const char* name;
        QByteArray script;
    };
    const Case cases[] = {
        {"zip fails", "exit 1"},
        {"zip succeeds but makes no file", "exit 0"},
        {"zip hangs past its time limit", "exec sleep 30"},
    };
    // Called once to put the folder on PATH; the loop then only rewrites the script. Opening the
    // existing file for writing empties it but keeps its execute permission.
    fakeZip("exit 1");
    VeskSupportManager::setZipTimeoutForTesting(300);
    for (const Case& c : cases) {
        QFile script(TestEnvironment::root() + QStringLiteral("/fakebin/zip"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n" + c.script + "\n");
        script.close();
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(zipNow(), QUrl()) << c.name;
        // Far below the 30 seconds of the sleep and the 10 seconds zipNow would wait, so the
        // answer must come from the 300 ms limit.
        EXPECT_LT(clock.elapsed(), 5000) << c.name;
    }
}

TEST_F(SupportLogsTest, SupportMailTextPerAccount)
{
    const QString version = VeskConstants::applicationVersionString();
    const QUrl link(QStringLiteral("https://share.example/d/abc?x=1&y=2"));
    struct Case
    {
        const char* name;
        QString planCode; // empty: signed out
        QString accountLines;
    };
    // The address holds a plus and an ampersand, which must reach the mail text unescaped. For the
    // free case the version is followed by the address line, "Free Account" and the log link;
    // signed out, the link follows the version directly.
    const Case cases[] = {
        {"signed out", QString(), QString()},
        {"free", QStringLiteral("free"), QStringLiteral("\nann+1&co@example.com\nFree Account\n")},
        {"paid", QStringLiteral("pro"), QStringLiteral("\nann+1&co@example.com\nPro Account\n")},
    };
    for (const Case& c : cases) {
        // Signed out at the start of each round, so no case inherits the account of the one
        // before.
        VeskAccountController::sharedController().setAccount(nullptr);
        if (!c.planCode.isEmpty())
            signIn(c.planCode, QStringLiteral("ann+1&co@example.com"));
        const DesktopOpener::Email mail = VeskSupportManager::supportEmail(link);
        EXPECT_EQ(mail.recipient, QStringLiteral("support@kivra.example")) << c.name;
        EXPECT_EQ(mail.subject, QStringLiteral("Kivra Support Inquiry: ") + version) << c.name;
        EXPECT_EQ(mail.body, kFirstLine + QStringLiteral("\n\nKivra ") + version + c.accountLines +
                                 QStringLiteral("\n\nLogs: https://share.example/d/abc?x=1&y=2"))
            << c.name;
        EXPECT_TRUE(mail.attachment.isEmpty()) << c.name;
    }
}

TEST_F(SupportLogsTest, MailAddressesAreSettings)
{
    const DesktopOpener::Email feedback = VeskSupportManager::feedbackEmail();
    EXPECT_EQ(feedback.recipient, QStringLiteral("feedback@kivra.example"));
    EXPECT_EQ(feedback.subject, QStringLiteral("Mac feedback: ") + VeskConstants::applicationVersionString());
    EXPECT_TRUE(feedback.body.isEmpty());

    UserDefaults::standard().setString(VeskSupportManager::SupportEmailAddressKey,
                                       QStringLiteral("help@other.example"));
    UserDefaults::standard().setString(VeskSupportManager::FeedbackEmailAddressKey,
                                       QStringLiteral("ideas@other.example"));
    // The changed settings take effect on the next call. supportEmail only builds a mail, so the
    // single recorded one below comes from composeEmailForFeedback.
    EXPECT_EQ(VeskSupportManager::supportEmail(QUrl()).recipient, QStringLiteral("help@other.example"));
    VeskSupportManager::composeEmailForFeedback();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails.first().recipient, QStringLiteral("ideas@other.example"));
}

TEST_F(SupportLogsTest, FreeAccountMailsTheArchiveAttached)
{
    signIn(QStringLiteral("free"));
    writeLog("kivra-20260103-000000-000.log", "line\n");
    VeskSupportManager::sharedManager().sendAppLogsToKivra(nullptr);
    ASSERT_TRUE(waitFor([&] { return !mails.isEmpty(); }));

    EXPECT_TRUE(services->uploads.isEmpty());
    const QString attachment = mails.first().attachment;
    // The archive must still exist once the mail is composed, because the mail refers to it by
    // path.
    EXPECT_TRUE(QFileInfo(attachment).isFile());
    EXPECT_TRUE(attachment.endsWith(QStringLiteral(".zip")));
    // For a local archive the body names the plain file path, not a file URL.
    EXPECT_TRUE(mails.first().body.endsWith(QStringLiteral("\n\nLogs: ") + attachment));
    EXPECT_TRUE(revealed.isEmpty());
}

TEST_F(SupportLogsTest, PaidAccountUploadsAndMailsTheShareLink)
{
    signIn(QStringLiteral("pro"));
    writeLog("kivra-20260103-000000-000.log", "line\n");
    VeskSupportManager::sharedManager().sendAppLogsToKivra(nullptr);
    ASSERT_TRUE(waitFor([&] { return !mails.isEmpty(); }));

    ASSERT_EQ(services->uploads.size(), 1);
    EXPECT_TRUE(services->uploads.first().endsWith(QStringLiteral(".zip")));
    // The link from the upload replaces the local path in the body, and nothing is attached.
    EXPECT_TRUE(mails.first().body.endsWith(QStringLiteral("\n\nLogs: https://share.example/d/abc?x=1&y=2")));
    EXPECT_TRUE(mails.first().attachment.isEmpty());
    EXPECT_TRUE(revealed.isEmpty());
    EXPECT_TRUE(services->errors.isEmpty());
}

TEST_F(SupportLogsTest, FailedUploadShowsTheNoticeAndMailsNothing)
{
    signIn(QStringLiteral("pro"));
    services->uploadWorks = false;
    writeLog("kivra-20260103-000000-000.log", "line\n");
    VeskSupportManager::sharedManager().sendAppLogsToKivra(nullptr);
    ASSERT_TRUE(waitFor([&] { return !services->errors.isEmpty(); }));

    EXPECT_EQ(
        services->errors,
        QStringList{QStringLiteral(
            "Couldn't upload logs|Couldn't automatically upload app logs to Kivra. Please send manually.")});
    EXPECT_TRUE(mails.isEmpty());
}

TEST_F(SupportLogsTest, WithoutLogsSendingAndShowingOpenNothing)
{
    signIn(QStringLiteral("free"));
    VeskSupportManager::sharedManager().sendAppLogsToKivra(nullptr);
    VeskSupportManager::sharedManager().showAppLogsInFinder(nullptr);
    // Used as a fixed pause: the condition never holds, so events are processed for the full 500
    // ms and a late mail or reveal would be caught.
    waitFor([] { return false; }, 500);
    EXPECT_TRUE(mails.isEmpty());
    EXPECT_TRUE(revealed.isEmpty());

    writeLog("kivra-20260103-000000-000.log", "line\n");
    VeskSupportManager::sharedManager().showAppLogsInFinder(nullptr);
    ASSERT_TRUE(waitFor([&] { return !revealed.isEmpty(); }));
    EXPECT_TRUE(revealed.first().endsWith(QStringLiteral(".zip")));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(SupportLogsTest, RevealWithoutFileManagerOpensTheFolder)
{
    DesktopOpener::setRevealHandler({});
    // Without a reveal handler the real route is taken. The bus address points nowhere, so no file
    // manager can be reached over D-Bus, and the containing folder goes to the open handler, which
    // is still installed.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kivra-test-bus");
    const QString path = TestEnvironment::root() + QStringLiteral("/some folder/Archive.zip");
    DesktopOpener::revealFile(path);
    ASSERT_TRUE(waitFor([&] { return !opened.isEmpty(); }, 8000));
    EXPECT_EQ(opened.first(), QUrl::fromLocalFile(TestEnvironment::root() + QStringLiteral("/some folder")));
}
