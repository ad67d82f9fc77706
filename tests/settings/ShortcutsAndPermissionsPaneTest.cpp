// The Shortcuts pane (stores what is recorded, resets to the standard set,
// keeps what it cannot show) and the Permissions pane (follows the desktop's
// facts when Kivra becomes active).

#include "foundation/ApplicationServices.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/controls/ShortcutRecorderView.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/Permissions.h"
#include "settings/VeskKeyboardShortcutsPreferencesViewController.h"
#include "settings/VeskPermissionsManager.h"
#include "settings/VeskPermissionsViewController.h"

#include "support/HotkeyServices.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/XvfbDisplay.h"

#include <QFile>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Gives each test registered defaults and a HotkeyServices of its own. Its `registrations` count
// is how the tests see whether the pane caused hotkeys to be bound, so it starts afresh with each
// test.
class ShortcutsPaneTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        VeskPreferences::registerDefaults();
        services = std::make_shared<HotkeyServices>();
        // The services are installed process-wide, and the member keeps a second owner so that the
        // test can read the count after the pane has worked with them.
        ApplicationServices::install(services);
    }
    void TearDown() override
    {
        ApplicationServices::install(nullptr);
        KivraTest::TearDown();
    }
    std::shared_ptr<HotkeyServices> services;
};

} // namespace

// Checks the reset in both directions: fields with a default must get it back, and fields without
// one must end up empty. The two lists below cover 13 and 3 keys.
TEST_F(ShortcutsPaneTest, ResetPutsBackThirteenShortcutsAndClearsThree)
{
    using Pane = VeskKeyboardShortcutsPreferencesViewController;
    // Every key holds something else first.
    for (const Pane::Field& field : Pane::fields())
        UserDefaults::standard().setData(field.key, Shortcut(40, Shortcut::Control).toData());
    // Key code 40 occurs nowhere in the expected table, so a field the reset skipped keeps it and
    // fails the comparison. For the three keys without a default, the same leftover value would
    // show as a shortcut that was not cleared.
    Pane pane;
    pane.resetButton()->click();

    const QList<std::tuple<QString, int, quint32>> expected{
        {"uploadFromComputer", 32, 0xC0000},
        {"uploadFromClipboardShortcut", 9, 0xC0000},
        {"toggleWindowShortcut", 8, 0xC0000},
        {"takeScreenshotShortcut", 23, 0x120000},
        {"recordScreenShortcut", 22, 0x120000},
        {"pauseRecordingShortcut", 49, 0x120000},
        {"takeScreenshotAndAnnotate", 0, 0x120000},
        {"cameraRecordShortcut", 28, 0x120000},
        {"takeDelayedScreenshot", 23, 0xE0000},
        {"takeFullScreenshot", 26, 0x120000},
        {"instantRecordingShortcut", 34, 0x120000},
        {"scrollingScreenshotShortcut", 1, 0x120000},
        {"copyRequestVideoURLToClipboardShortcut", 15, 0xC0000},
    };
    for (const auto& [key, code, mask] : expected) {
        SCOPED_TRACE(key.toStdString());
        const auto stored = VeskPreferences::shortcutForKey(key);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->keyCode(), code);
        EXPECT_EQ(stored->modifierFlags(), mask);
        // The reset values are the registered defaults.
        EXPECT_EQ(Shortcut::fromData(UserDefaults::standard().registeredValue(key).toByteArray()), stored);
    }
    for (const QString key :
         {"recordScreenGifShortcut", "takeWindowScreenshot", "takePreviousAreaScreenshot"})
        EXPECT_FALSE(VeskPreferences::shortcutForKey(key).has_value()) << key.toStdString();
    // 13 shortcuts set and 3 cleared make 16 changes. The lower bound lets the shell bind more
    // often than once per change.
    EXPECT_GE(services->registrations, 16) << "the shell binds again after each change";
}

TEST_F(ShortcutsPaneTest, RecordedAndClearedShortcutsAreStoredAndShownAgain)
{
    using Pane = VeskKeyboardShortcutsPreferencesViewController;
    {
        // The pane lives in a block of its own and is destroyed before the checks. What is read
        // afterwards, and what the second pane shows, must therefore come from the stored
        // preferences and not from this pane's widgets.
        Pane pane;
        pane.show();
        ShortcutRecorderView* recorder = pane.recorder(QStringLiteral("takeWindowScreenshot"));
        ASSERT_NE(recorder, nullptr);
        recorder->setShortcutValue(Shortcut(17, Shortcut::Control | Shortcut::Shift));
        // A cleared default stays cleared: the registered default does not come back.
        pane.recorder(QStringLiteral("takeScreenshotShortcut"))->setShortcutValue(std::nullopt);
    }
    EXPECT_EQ(VeskPreferences::shortcutForKey(QStringLiteral("takeWindowScreenshot")),
              Shortcut(17, Shortcut::Control | Shortcut::Shift));
    // No value here means the clearing itself was stored. Had the key merely been removed, the
    // lookup would fall back to the registered default and return a shortcut.
    EXPECT_FALSE(VeskPreferences::shortcutForKey(QStringLiteral("takeScreenshotShortcut")).has_value());
    Pane reopened;
    EXPECT_EQ(reopened.recorder(QStringLiteral("takeWindowScreenshot"))->shortcutValue(),
              Shortcut(17, Shortcut::Control | Shortcut::Shift));
}

TEST_F(ShortcutsPaneTest, AnUnknownKeyCodeIsShownAsUnknownAndKept)
{
    // The raw bytes are kept to compare against later, so even a rewrite that decodes to the same
    // shortcut would be noticed if its bytes differed.
    const QByteArray stored = Shortcut(4242, Shortcut::Command).toData();
    UserDefaults::standard().setData(QStringLiteral("recordScreenShortcut"), stored);
    VeskKeyboardShortcutsPreferencesViewController pane;
    // isVisible is true only when the parents are shown too, so without show() the label check
    // would fail whatever the pane had decided.
    pane.show();
    EXPECT_TRUE(pane.unknownLabel(QStringLiteral("recordScreenShortcut"))->isVisible());
    EXPECT_FALSE(pane.unknownLabel(QStringLiteral("takeScreenshotShortcut"))->isVisible());
    // Loading the values a second time must not make the recorder write back a shortcut it cannot
    // display. The stored bytes and the registration count would both give that away.
    pane.viewWillAppear();
    EXPECT_EQ(UserDefaults::standard().dataForKey(QStringLiteral("recordScreenShortcut")), stored);
    EXPECT_EQ(services->registrations, 0) << "showing stores nothing";
}

TEST(PermissionsPaneTest, RowsFollowTheFactsWhenKivraBecomesActive)
{
    // This test uses no fixture, so it installs its own Permissions and must remove them at the
    // end. The display, the device folder and the sound server address each control one fact the
    // pane shows.
    XvfbDisplay display;
    ASSERT_TRUE(display.isRunning());
    QTemporaryDir devices;
    auto permissions = std::make_shared<Permissions>();
    permissions->setDisplayName(display.name());
    permissions->setDeviceFolder(devices.path());
    // The socket path lies in the empty temporary folder and nothing listens there, which makes
    // the audio row read as not granted.
    permissions->setPulseServer("unix:" + QFile::encodeName(devices.filePath(QStringLiteral("none"))));
    Permissions::install(permissions);
    // The shared manager caches the accessibility answer, so it has to be refreshed after the
    // install. Otherwise the row could show what an earlier test left behind.
    VeskPermissionsManager::shared().refreshAccessibilityPermission();

    VeskPermissionsViewController pane;
    pane.show();
    const int camera = int(PermissionType::camera);
    EXPECT_FALSE(pane.status(camera)->property("granted").toBool());
    EXPECT_TRUE(pane.status(int(PermissionType::screenRecording))->property("granted").toBool());
    EXPECT_TRUE(pane.status(int(PermissionType::accessibility))->property("granted").toBool());
    EXPECT_FALSE(pane.status(int(PermissionType::audio))->property("granted").toBool());
    EXPECT_FALSE(pane.questionMarkButton()->isVisible());

    // A camera appears while Kivra is in the background.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), devices.filePath(QStringLiteral("video0"))));
    // The node exists now, yet the row keeps its old state: the pane reads the facts again on the
    // notification, not when the folder changes.
    EXPECT_FALSE(pane.status(camera)->property("granted").toBool());
    NotificationCenter::defaultCenter().post(VeskPermissionsViewController::FocusNotification);
    EXPECT_TRUE(pane.status(camera)->property("granted").toBool());

    // A refused request shows the refusal at once.
    QFile::remove(devices.filePath(QStringLiteral("video0")));
    // The row still says granted from the notification above. The click makes a request that finds
    // no camera, and the row has to change without another notification.
    pane.button(camera)->click();
    EXPECT_FALSE(pane.status(camera)->property("granted").toBool());
    Permissions::install(nullptr);
}

// The answers of a desktop that lets no application scroll other windows;
// the advice the pane asks for is recorded.
class NoScrollingPermissions : public Permissions
{
public:
    bool hasAccessibility() const override { return false; }
    // Returning true reports the settings as opened, while the address is merely noted and nothing
    // starts on the desktop running the tests.
    bool openSettings(const QString& address) const override
    {
        opened.append(address);
        return true;
    }
    // Mutable because openSettings is const in the base class and still has to record its calls.
    mutable QStringList opened;
};

TEST(PermissionsPaneTest, AMissingScrollingPermissionIsExplainedByItsRow)
{
    auto permissions = std::make_shared<NoScrollingPermissions>();
    Permissions::install(permissions);
    // Needed after the install for the same reason as above: a cached grant from another test
    // would hide the refusal this test is about.
    VeskPermissionsManager::shared().refreshAccessibilityPermission();
    VeskPermissionsViewController pane;
    pane.show();
    const int accessibility = int(PermissionType::accessibility);
    EXPECT_FALSE(pane.status(accessibility)->property("granted").toBool());
    pane.button(accessibility)->click();
    // Stops here when nothing was opened, since first() on an empty list is not allowed.
    ASSERT_EQ(permissions->opened.size(), 1);
    EXPECT_TRUE(permissions->opened.first().endsWith(QLatin1String("Privacy_Accessibility")))
        << permissions->opened.first().toStdString();
    Permissions::install(nullptr);
    // The refusal is still in the shared manager's cache. Refreshing after the test's permissions
    // are gone replaces it; in the reverse order the refusal would be cached again and reach later
    // tests.
    VeskPermissionsManager::shared().refreshAccessibilityPermission();
}
