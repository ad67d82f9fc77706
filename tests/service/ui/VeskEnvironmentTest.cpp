/*
 * Checks the window that changes the service, sign-in and update feed addresses: what it shows,
 * what its switches rewrite, and what applying stores before the application is relaunched.
 * Applying writes the settings, starts a watcher process and then asks the application to quit.
 * The fixture turns that quit into a count and the relaunched program into a small script, so the
 * test process survives. The watcher and the settings are shared by the process, so tests reach
 * them through their static accessors and the tear-down cancels the watcher.
 */
#include "service/ui/VeskEnvironment.h"
#include "platform/BuildInfo.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsFile.h"
#include "service/ui/ProcessProbe.h"
#include "service/ui/RelaunchWatcher.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kDefaultBase = QStringLiteral("https://kivra.example");
const QString kDefaultLogin = QStringLiteral("https://kivra.example/client_oauth");
const QString kDefaultFeed = QStringLiteral("https://kivra.example/api/v4/clients/mac/current-version");

// Reads through the shared settings object, so it shows the value in memory. What reached the disk
// is checked separately by loading the file.
QString stored(const QString& key)
{
    return UserDefaults::standard().stringForKey(key);
}

// The window, with quitting replaced by a count and the relaunch pointed at a
// program that only leaves a mark.
class VeskEnvironmentTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        marker = QDir::temp().filePath(QStringLiteral("relaunched"));
        program = QDir::temp().filePath(QStringLiteral("relaunch-me.sh"));
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // With the marker at /tmp/relaunched, the second line of the script is echo relaunched >
        // '/tmp/relaunched'. The quotes keep a path with spaces in one piece.
        script.write(QStringLiteral("#!/bin/sh\necho relaunched > '%1'\n").arg(marker).toUtf8());
        // Closing flushes the text to disk. The execute permission set next is what allows the
        // script to be started as a program.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void TearDown() override
    {
        // Never leave a watcher behind that would start something after the
        // test process ends.
        VeskEnvironment::cancelRelaunchWatcher();
        // The watcher object outlives the test, so a shell path changed by one test has to be put
        // back for the next.
        RelaunchWatcher::shared().setShell(QStringLiteral("/bin/sh"));
        // The window may already have deleted itself after applying. The pointer is then null, and
        // deleting null does nothing.
        delete window;
        KivraTest::TearDown();
    }

    VeskEnvironment& open()
    {
        window = new VeskEnvironment;
        // Must be set before changeEnvironment() can run, since the window would otherwise use its
        // own way of quitting inside the test process.
        window->setTerminateAction([this] { ++terminateRequests; });
        window->setRelaunchProgram(program);
        window->windowDidLoad();
        return *window;
    }
    // Opens a window, types the three addresses and applies them, as a user would. After a
    // successful apply the window closes and deletes itself from the event loop, so tests go
    // through the guarded pointer afterwards.
    void apply(const QString& base, const QString& login, const QString& feed)
    {
        VeskEnvironment& w = open();
        w.environmentUrlTextField()->setText(base);
        w.loginUrlTextField()->setText(login);
        w.appcastUrlTextField()->setText(feed);
        w.changeEnvironment();
    }

    // Becomes null by itself when the window is deleted, which lets a test wait for the window to
    // go and keeps the tear-down from deleting it twice.
    QPointer<VeskEnvironment> window;
    int terminateRequests = 0;
    QString marker;
    QString program;
    LogCapture log;
};

TEST_F(VeskEnvironmentTest, ShowsTheStoredAddressesOrTheProductionDefaults)
{
    {
        VeskEnvironment& w = open();
        EXPECT_EQ(w.currentEnvironment()->text(), kDefaultBase);
        EXPECT_EQ(w.environmentUrlTextField()->text(), kDefaultBase);
        EXPECT_EQ(w.currentLoginUrl()->text(), kDefaultLogin);
        EXPECT_EQ(w.loginUrlTextField()->text(), kDefaultLogin);
        EXPECT_EQ(w.currentAppcastUrl()->text(), kDefaultFeed);
        EXPECT_EQ(w.appcastUrlTextField()->text(), kDefaultFeed);
        EXPECT_FALSE(w.switchStagingButton()->isChecked());
        EXPECT_TRUE(w.isVisible());
        // The second half needs a new window that reads the newly stored values. The block ends
        // here, which also keeps the old reference out of reach.
        delete window;
    }

    UserDefaults::standard().setString(QStringLiteral("baseurl"), QStringLiteral("http://127.0.0.1:9000"));
    UserDefaults::standard().setString(QStringLiteral("customloginurl"),
                                       QStringLiteral("https://staging.kivra.example/client_oauth"));
    // A key that exists with an empty value, as opposed to one that was never stored. Both must
    // lead to the default feed.
    UserDefaults::standard().setString(QStringLiteral("newAppcasturl"), QStringLiteral(""));
    VeskEnvironment& w = open();
    EXPECT_EQ(w.currentEnvironment()->text(), QStringLiteral("http://127.0.0.1:9000"));
    EXPECT_EQ(w.loginUrlTextField()->text(), QStringLiteral("https://staging.kivra.example/client_oauth"));
    EXPECT_EQ(w.appcastUrlTextField()->text(), kDefaultFeed) << "an empty stored feed counts as none";
    EXPECT_TRUE(w.switchStagingButton()->isChecked()) << "the sign-in address alone is in staging form";
}

// One row of the apply test: first the three texts typed into the fields, then the three values
// expected in the settings.
struct ApplyCase
{
    const char* name;
    QString base, login, feed;
    QString storedBase, storedLogin, storedFeed;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const ApplyCase& c, std::ostream* os)
{
    *os << c.name;
}

class VeskEnvironmentApplyTest : public VeskEnvironmentTest, public ::testing::WithParamInterface<ApplyCase>
{
};

TEST_P(VeskEnvironmentApplyTest, StoresTheThreeAddressesWritesThemToDiskAndRelaunches)
{
    const ApplyCase& c = GetParam();
    apply(c.base, c.login, c.feed);

    EXPECT_EQ(stored(QStringLiteral("baseurl")), c.storedBase);
    EXPECT_EQ(stored(QStringLiteral("customloginurl")), c.storedLogin);
    EXPECT_EQ(stored(QStringLiteral("newAppcasturl")), c.storedFeed);
    // On disk before the application quits.
    const QVariantMap onDisk = UserDefaultsFile::load(UserDefaults::standardPath()).values;
    EXPECT_EQ(onDisk.value(QStringLiteral("baseurl")).toString(), c.storedBase);
    EXPECT_EQ(onDisk.value(QStringLiteral("newAppcasturl")).toString(), c.storedFeed);

    EXPECT_EQ(terminateRequests, 1);
    EXPECT_TRUE(RelaunchWatcher::shared().isStarted());
    // The deletion is left to the event loop, so the window is not expected to be gone when
    // apply() returns. Spinning here lets it happen.
    EXPECT_TRUE(QTest::qWaitFor([this] { return window.isNull(); }, 5000))
        << "the window closes and goes away";
}

// An empty field is stored as its default address. The white-space feed "  \n\t" is trimmed to
// nothing first and so ends as the default feed too, while the base address in the last case keeps
// its outer spaces. The case names become part of the test names, where GoogleTest allows just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Fields, VeskEnvironmentApplyTest,
    ::testing::Values(ApplyCase{"all_empty", "", "", "", kDefaultBase, kDefaultLogin, kDefaultFeed},
                      ApplyCase{"feed_only_white_space", "http://127.0.0.1:9000",
                                "http://127.0.0.1:9000/client_oauth", "  \n\t", "http://127.0.0.1:9000",
                                "http://127.0.0.1:9000/client_oauth", kDefaultFeed},
                      // Stored as typed (no validation); only the feed is trimmed.
                      ApplyCase{"typed", " http://127.0.0.1:9000 ", "not an address",
                                "\n http://127.0.0.1:9000/feed \n", " http://127.0.0.1:9000 ",
                                "not an address", "http://127.0.0.1:9000/feed"}),
    [](const ::testing::TestParamInfo<ApplyCase>& info) { return std::string(info.param.name); });

TEST_F(VeskEnvironmentTest, CancellingTheRelaunchStopsTheWatcher)
{
    apply("http://127.0.0.1:9000", "", "");
    ASSERT_TRUE(RelaunchWatcher::shared().isStarted());
    // Kept before cancelling, because afterwards the watcher object can no longer be relied on to
    // name the process it ran.
    const qint64 watcherPid = RelaunchWatcher::shared().pid();
    ASSERT_TRUE(processRuns(watcherPid));

    // The window is gone by now; the shell still reaches the watcher.
    VeskEnvironment::cancelRelaunchWatcher();
    EXPECT_FALSE(RelaunchWatcher::shared().isStarted());
    // The process takes a moment to end after it was told to, so its absence is waited for and not
    // checked once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !processRuns(watcherPid); }, 5000));
}

TEST_F(VeskEnvironmentTest, AWatcherThatCannotStartKeepsTheApplicationRunning)
{
    // A path that does not exist makes the start itself fail. The tear-down puts the real shell
    // back.
    RelaunchWatcher::shared().setShell(QStringLiteral("/nonexistent/sh"));
    apply("http://127.0.0.1:9000", "", "");

    EXPECT_TRUE(
        log.has(QStringLiteral("[environment] Could not start relaunch watcher: "), spdlog::level::err));
    // Without a watcher nothing would start the application again, so it must not be asked to
    // quit. The addresses are stored all the same.
    EXPECT_EQ(terminateRequests, 0);
    EXPECT_FALSE(RelaunchWatcher::shared().isStarted());
    EXPECT_EQ(stored(QStringLiteral("baseurl")), QStringLiteral("http://127.0.0.1:9000"))
        << "kept for the next launch";
}

TEST_F(VeskEnvironmentTest, StagingSwitchRewritesBothFieldsOnceAndBack)
{
    VeskEnvironment& w = open();
    w.environmentUrlTextField()->setText(QStringLiteral("https://api.kivra.example"));
    w.loginUrlTextField()->setText(kDefaultLogin);

    // Starts unchecked, so three clicks mean on, off, on. The name staging goes directly before
    // kivra.example: api.kivra.example becomes api.staging.kivra.example, and the bare host
    // becomes staging.kivra.example.
    w.switchStagingButton()->click();
    w.switchStagingButton()->click();
    w.switchStagingButton()->click();
    ASSERT_TRUE(w.switchStagingButton()->isChecked());
    EXPECT_EQ(w.environmentUrlTextField()->text(), QStringLiteral("https://api.staging.kivra.example"));
    EXPECT_EQ(w.loginUrlTextField()->text(), QStringLiteral("https://staging.kivra.example/client_oauth"))
        << "switched on twice, staging once";

    // Called directly on fields that are already in staging form. Running it again must not put a
    // second staging into the host.
    w.switchStaging(true);
    EXPECT_EQ(w.loginUrlTextField()->text(), QStringLiteral("https://staging.kivra.example/client_oauth"));

    // Off with only the sign-in field in staging form: both lose it.
    w.environmentUrlTextField()->setText(QStringLiteral("https://api.kivra.example"));
    w.switchStaging(false);
    EXPECT_EQ(w.environmentUrlTextField()->text(), QStringLiteral("https://api.kivra.example"));
    EXPECT_EQ(w.loginUrlTextField()->text(), kDefaultLogin);

    // A local address has no production form to rewrite.
    w.environmentUrlTextField()->setText(QStringLiteral("http://127.0.0.1:9000"));
    w.switchStaging(true);
    EXPECT_EQ(w.environmentUrlTextField()->text(), QStringLiteral("http://127.0.0.1:9000"));
    EXPECT_FALSE(UserDefaults::standard().hasStoredValue(QStringLiteral("baseurl")))
        << "nothing stored before applying";
}

TEST_F(VeskEnvironmentTest, FeedSwitchStoresItsFlagAndShowsAStagingFeed)
{
    VeskEnvironment& w = open();
    // The first click turns the switch on, which stores false. A missing key reads as false too,
    // so hasStoredValue() is needed to show that something was written.
    w.switchAppcastButton()->click();
    EXPECT_TRUE(UserDefaults::standard().hasStoredValue(QStringLiteral("stagingAppcast")));
    EXPECT_FALSE(UserDefaults::standard().boolForKey(QStringLiteral("stagingAppcast"))) << "on stores NO";
    EXPECT_EQ(w.appcastUrlTextField()->text(),
              QStringLiteral("https://staging.kivra.example/downloads/mac/alpha/appcast.xml"));
    EXPECT_EQ(w.currentAppcastUrl()->text(), w.appcastUrlTextField()->text());

    // Switching off stores true and shows the other feed path. Both feeds are on the staging host,
    // so the switch changes the path and not the host.
    w.switchAppcastButton()->click();
    EXPECT_TRUE(UserDefaults::standard().boolForKey(QStringLiteral("stagingAppcast")));
    EXPECT_EQ(w.appcastUrlTextField()->text(),
              QStringLiteral("https://staging.kivra.example/api/v4/clients/mac/current-version"));
    EXPECT_FALSE(UserDefaults::standard().hasStoredValue(QStringLiteral("newAppcasturl")))
        << "stored only on apply";
}

TEST(VeskEnvironmentAvailability, OnlyOutsideProductionBuilds)
{
    BuildInfo::overrideInfoValue(QStringLiteral("VeskEnvironment"), QStringLiteral("production"));
    EXPECT_FALSE(VeskEnvironment::isAvailable());
    BuildInfo::overrideInfoValue(QStringLiteral("VeskEnvironment"), QStringLiteral("development"));
    EXPECT_TRUE(VeskEnvironment::isAvailable());
    // The overrides are process-wide. The checks above are non-fatal, so this line is reached even
    // when one of them fails and later tests see the real build values.
    BuildInfo::clearOverrides();
}

} // namespace
