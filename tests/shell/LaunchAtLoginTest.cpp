/*
 * Checks starting at login from both sides: the autostart desktop entry on disk, and the helper
 * that also stores the preference and records an analytics event. Each test begins with registered
 * defaults, a signed-in account and no autostart entry, with the service addresses pointed at a
 * closed local port. Outcomes are read back from the file, the preferences and the last event of
 * the shared client. The entry's path depends on XDG_CONFIG_HOME, so changes to that variable and
 * to the file have to be made in a matching order.
 */
#include "foundation/KivraConstants.h"
#include "foundation/VeskPreferences.h"
#include "platform/UserDefaults.h"
#include "service/AnalyticsSettings.h"
#include "service/VSKAccount.h"
#include "service/VeskAccountController.h"
#include "service/VeskSegmentClient.h"
#include "shell/LaunchAtLoginHelper.h"
#include "shell/VeskLaunchAtLoginHelper.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {
// A file that cannot be opened reads as an empty string, so the caller's content checks fail
// without a separate error.
QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Creates the missing directories first, since opening a file for writing does not. The contents
// are flushed when the QFile goes out of scope, so they can be read once this returns. A failed
// assertion leaves just this helper, not the calling test.
void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}
} // namespace

class LaunchAtLoginTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        VeskPreferences::registerDefaults();
        // Events go nowhere: a closed port on this machine.
        UserDefaults::standard().setString(AnalyticsSettings::AnalyticsAddressKey,
                                           QStringLiteral("http://127.0.0.1:9/"));
        UserDefaults::standard().setString(AnalyticsSettings::ReportAddressKey,
                                           QStringLiteral("http://127.0.0.1:9/"));
        UserDefaults::standard().setString(QStringLiteral("baseurl"), QStringLiteral("http://127.0.0.1:9"));
        VeskSegmentClient::resetForTesting();
        VeskAccountController::sharedController().setAccount(
            std::make_shared<VSKAccount>(QStringLiteral("u1"), QStringLiteral("a@example.com"),
                                         QStringLiteral("token"), QStringLiteral("r")));
        // There is usually nothing to remove; the result is ignored because a missing file is the
        // state wanted.
        QFile::remove(LaunchAtLoginHelper::autostartFilePath());
    }
    void TearDown() override
    {
        VeskAccountController::sharedController().setAccount(nullptr);
        VeskSegmentClient::resetForTesting();
        KivraTest::TearDown();
    }
    static std::optional<VeskSegmentEvent> lastEvent()
    {
        return VeskSegmentClient::sharedClient()->lastEvent();
    }
};

// At launch: the first launch switches it on with the source "auto", a stored
// on registers again (no source), a stored off changes nothing and sends nothing.
TEST_F(LaunchAtLoginTest, LaunchAppliesTheStoredChoiceAndSwitchesItOnAtTheFirstLaunch)
{
    // Both optionals carry a third state. No stored value means the preference key is absent, as
    // at a first launch. No medium means no event is expected, while an empty medium means an
    // event without a source.
    const struct
    {
        const char* what;
        std::optional<bool> stored;
        bool enabledAfter;
        std::optional<QString> medium; // the event's medium; none when no event
    } cases[] = {
        {"first launch", std::nullopt, true, KivraConstants::TrackCampaignMediumAuto},
        {"stored on", true, true, QString()},
        {"stored off", false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(LaunchAtLoginHelper::autostartFilePath());
        UserDefaults::standard().removeObject(QStringLiteral("launchAtLogin"));
        // Written just when the row has a value: storing false for the first row would turn a
        // first launch into a deliberate off.
        if (c.stored)
            VeskPreferences::setLaunchAtLogin(*c.stored);
        // Cleared so that an event found afterwards can come only from setup().
        VeskSegmentClient::sharedClient()->setLastEvent(std::nullopt);

        VeskLaunchAtLoginHelper::setup();

        EXPECT_EQ(LaunchAtLoginHelper::isEnabled(), c.enabledAfter);
        EXPECT_EQ(QFileInfo::exists(LaunchAtLoginHelper::autostartFilePath()), c.enabledAfter);
        // True in all three rows: the first launch stores its choice, so the next launch finds a
        // stored value and is no longer a first one.
        EXPECT_EQ(VeskPreferences::launchAtLoginKeyExist(), true);
        EXPECT_EQ(VeskPreferences::launchAtLogin(), c.enabledAfter);
        const auto event = lastEvent();
        // Has to stop the test on a mismatch, because *c.medium is read below whenever there is an
        // event.
        ASSERT_EQ(event.has_value(), c.medium.has_value());
        if (event) {
            EXPECT_EQ(event->eventId(), KivraConstants::TrackIdPreferencesLaunchAtLoginChanged);
            EXPECT_EQ(event->properties().value("enabled").toString(), "true");
            EXPECT_EQ(event->campaignMedium(), *c.medium);
        }
    }
}

TEST_F(LaunchAtLoginTest, SwitchingOffRemovesTheEntryAndReportsFalse)
{
    // Switched on first, so that there is an entry to remove and a stored true to turn into false.
    VeskLaunchAtLoginHelper::setLaunchAtLoginEnabled(true, VeskSegmentEvent::Source::none());
    ASSERT_TRUE(LaunchAtLoginHelper::isEnabled());
    VeskLaunchAtLoginHelper::setLaunchAtLoginEnabled(false, VeskSegmentEvent::Source::medium("menu"));
    EXPECT_FALSE(QFileInfo::exists(LaunchAtLoginHelper::autostartFilePath()));
    EXPECT_FALSE(VeskPreferences::launchAtLogin());
    ASSERT_TRUE(lastEvent().has_value());
    // The client keeps the latest event, so this is the one from switching off, not the "true"
    // sent before it.
    EXPECT_EQ(lastEvent()->properties().value("enabled").toString(), "false");
    // Off twice is no failure.
    EXPECT_TRUE(LaunchAtLoginHelper::setEnabled(false));
}

// Changes the variable within one process, which also shows that the path is worked out anew on
// each call.
TEST_F(LaunchAtLoginTest, TheEntryStartsThisExecutableAndHonoursXdgConfigHomeAndHidden)
{
    const QByteArray original = qgetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    // Without the variable the path falls back to .config in the home directory. Only the path is
    // asked for here; nothing is written there.
    EXPECT_EQ(LaunchAtLoginHelper::autostartFilePath(),
              QDir::homePath() + "/.config/autostart/kivra.desktop");
    // Lies under the test environment's root, which keeps the written entries away from the user's
    // own configuration.
    const QString config = TestEnvironment::root() + QStringLiteral("/elsewhere-config");
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    EXPECT_EQ(LaunchAtLoginHelper::autostartFilePath(), config + QStringLiteral("/autostart/kivra.desktop"));
    ASSERT_TRUE(LaunchAtLoginHelper::setEnabled(true));
    const QString text = readFile(config + QStringLiteral("/autostart/kivra.desktop"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    // The line breaks on both sides make this match a whole line, not a part of a longer one.
    EXPECT_TRUE(text.contains(QStringLiteral("\nType=Application\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=") +
                              LaunchAtLoginHelper::execValue(QCoreApplication::applicationFilePath()) +
                              u'\n'));
    EXPECT_TRUE(LaunchAtLoginHelper::isEnabled());

    // An entry the user hid counts as off; one in another group does not hide it.
    writeFile(LaunchAtLoginHelper::autostartFilePath(),
              "[Desktop Entry]\nType=Application\nExec=kivra\nHidden=true\n");
    EXPECT_FALSE(LaunchAtLoginHelper::isEnabled());
    // The Hidden=true here belongs to the action group, so a search of the whole text for that
    // line would wrongly report the entry as off.
    writeFile(LaunchAtLoginHelper::autostartFilePath(),
              "[Desktop Entry]\nType=Application\nHidden=false\n[Desktop Action x]\nHidden=true\n");
    EXPECT_TRUE(LaunchAtLoginHelper::isEnabled());
    // Must happen before the variable is restored, since the path would then point to another
    // file.
    QFile::remove(LaunchAtLoginHelper::autostartFilePath());
    qputenv("XDG_CONFIG_HOME", original);
}

// Inside the quotes '"', '`', '$' and '\' are escaped, and the value's own
// string escaping doubles every backslash; '%' is doubled for field codes.
TEST_F(LaunchAtLoginTest, ExecQuotesThePathAsDesktopEntriesAsk)
{
    // The expected values are raw strings, so each backslash is one in the file. The single one in
    // "back\slash" becomes two by the quoting rule and four by the string escaping. A quote
    // becomes \" and then \\", while a space needs nothing beyond the surrounding quotes.
    const struct
    {
        QString path;
        QString exec;
    } cases[] = {
        {"/usr/bin/kivra", R"("/usr/bin/kivra")"},
        {"/opt/My Apps/kivra", R"("/opt/My Apps/kivra")"},
        {R"(/opt/a"b/kivra)", R"("/opt/a\\"b/kivra")"},
        {"/opt/$HOME/`x`/kivra", R"("/opt/\\$HOME/\\`x\\`/kivra")"},
        {R"(/opt/back\slash/kivra)", R"("/opt/back\\\\slash/kivra")"},
        {"/opt/100%/kivra", R"("/opt/100%%/kivra")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LaunchAtLoginHelper::execValue(c.path), c.exec) << c.path.toStdString();
}
