// The application's global shortcuts, pressed for real on a private Xvfb.

#include "shell/KivraHotkeys.h"

#include "foundation/ApplicationServices.h"
#include "foundation/Shortcut.h"
#include "foundation/VeskPreferences.h"
#include "foundation/VeskPreferencesKeys.h"
#include "foundation/ui/windows/KivraAlert.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/GlobalShortcuts.h"

#include "support/TestEnvironment.h"
#include "support/XvfbDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>

#include <gtest/gtest.h>

namespace {

namespace Keys = VeskPreferencesKeys;

// Notes each capture command as text, in the order received, instead of capturing anything. A test
// can then compare a key press with the exact list of commands it caused.
class CommandRecorder final : public ApplicationServices
{
public:
    void notifyError(const QString&, const QString&) override {}
    void showModalAlert(const QString&, const QString&) override {}
    void signOut(const QString&) override {}
    void showMainWindow() override {}
    void takeScreenshot() override { commands << QStringLiteral("takeScreenshot"); }
    // Video and GIF arrive through the same method, so the flag goes into the text: true gives
    // "recordScreen(HD)", false gives "recordScreen(GIF)".
    void recordScreen(bool inHD) override
    {
        commands
            << QStringLiteral("recordScreen(%1)").arg(inHD ? QStringLiteral("HD") : QStringLiteral("GIF"));
    }
    void recordWebcam() override { commands << QStringLiteral("recordWebcam"); }

    QStringList commands;
};

// Each test gets its own X server, a grabber connected to it by display name, and the hotkeys on
// top. The layers are built from the bottom up and taken down in reverse.
class KivraHotkeysTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        // A failure here skips the test body, but TearDown() still runs; the two unique pointers
        // are then null and reset() does nothing.
        ASSERT_TRUE(display.isRunning()) << "Xvfb did not start";
        shortcuts = std::make_unique<GlobalShortcuts>(display.name());
        hotkeys = std::make_unique<KivraHotkeys>(shortcuts.get());
        recorder = std::make_shared<CommandRecorder>();
        ApplicationServices::install(recorder);
        // The tests store no shortcut before their first registration, so what they press comes
        // from these defaults.
        VeskPreferences::registerDefaults();
    }

    void TearDown() override
    {
        // The flag is static and would silence the shortcuts of later tests if a test stopped
        // before clearing it.
        KivraAlert::setIsShown(false);
        // The hotkeys were given a plain pointer to the grabber, so they have to be destroyed
        // before it.
        hotkeys.reset();
        shortcuts.reset();
        ApplicationServices::install(nullptr);
        KivraTest::TearDown();
    }

    // Presses the keys and answers the commands run within a moment.
    QStringList press(const QString& keys)
    {
        recorder->commands.clear();
        EXPECT_EQ(display.xdotool({QStringLiteral("key"), keys}), 0);
        QElapsedTimer clock;
        clock.start();
        // The key press travels through the X server and arrives as an event, so the loop has to
        // keep processing events. It runs for the full 700 ms even after a command came in, which
        // also catches a second, unwanted command and lets an empty answer mean that nothing
        // happened.
        while (clock.elapsed() < 700)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return recorder->commands;
    }

    // Declared first and therefore destroyed last, so the server outlives the objects connected to
    // it.
    XvfbDisplay display;
    std::unique_ptr<GlobalShortcuts> shortcuts;
    std::unique_ptr<KivraHotkeys> hotkeys;
    std::shared_ptr<CommandRecorder> recorder;
};

} // namespace

// Goes through three stages on one registration object: the default bindings, a shortcut added
// later and bound by registering again, and a command exchanged while its key stays grabbed.
TEST_F(KivraHotkeysTest, EveryStoredShortcutRunsItsCommand)
{
    hotkeys->registerHotkeys();
    const QStringList bound = shortcuts->boundNames();
    const QSet<QString> expected = {Keys::UploadFromComputer,
                                    Keys::UploadFromClipboardShortcut,
                                    Keys::ToggleWindowShortcut,
                                    Keys::TakeScreenshotShortcut,
                                    Keys::TakeScreenshotAndAnnotate,
                                    Keys::TakeDelayedScreenshot,
                                    Keys::CameraRecordShortcut,
                                    Keys::RecordScreenShortcut,
                                    Keys::PauseRecordingShortcut,
                                    Keys::TakeFullScreenshot,
                                    Keys::InstantRecordingShortcut,
                                    Keys::ScrollingScreenshotShortcut,
                                    Keys::CopyRequestVideoURLToClipboardShortcut};
    // Compared as sets, because the order of binding does not matter. The GIF shortcut is not
    // among the expected names, which is why it can be added further down.
    EXPECT_EQ(QSet<QString>(bound.cbegin(), bound.cend()), expected)
        << "the keys without a stored shortcut stay unbound";

    EXPECT_EQ(press(QStringLiteral("shift+super+5")), QStringList{QStringLiteral("takeScreenshot")});
    EXPECT_EQ(press(QStringLiteral("shift+super+8")), QStringList{QStringLiteral("recordWebcam")});
    EXPECT_EQ(press(QStringLiteral("shift+super+6")), QStringList{QStringLiteral("recordScreen(HD)")});

    // The user records a GIF shortcut (Shift+Command+G); the next activation binds it.
    UserDefaults::standard().setData(Keys::RecordScreenGifShortcut,
                                     Shortcut(5, Shortcut::Shift | Shortcut::Command).toData());
    // Registering again reads the stored shortcuts afresh; storing the new one alone does not grab
    // its key.
    hotkeys->registerHotkeys();
    EXPECT_TRUE(shortcuts->isBound(Keys::RecordScreenGifShortcut));
    EXPECT_EQ(press(QStringLiteral("shift+super+g")), QStringList{QStringLiteral("recordScreen(GIF)")})
        << "video and GIF differ only in the recording's kind";
    EXPECT_EQ(press(QStringLiteral("shift+super+5")), QStringList{QStringLiteral("takeScreenshot")})
        << "registering again replaces the earlier grabs";

    // A replaced command (as a subsystem installs its own).
    int delayed = 0;
    // Takes effect without another registration: the grab remains and just the action behind it
    // changes.
    hotkeys->setCommand(KivraHotkeys::TakeDelayedScreenshot, [&] { ++delayed; });
    // The returned list is ignored, since the replacement counts for itself and does not go
    // through the recorder.
    press(QStringLiteral("ctrl+alt+shift+5"));
    EXPECT_EQ(delayed, 1);
}

// Separates two ways of being silent. A shown alert suppresses the commands while the keys stay
// bound; unregistering removes the bindings themselves.
TEST_F(KivraHotkeysTest, NothingHappensWhileAnAlertIsShownOrAfterUnregistering)
{
    hotkeys->registerHotkeys();
    KivraAlert::setIsShown(true);
    EXPECT_TRUE(press(QStringLiteral("shift+super+5")).isEmpty());
    EXPECT_TRUE(press(QStringLiteral("shift+super+6")).isEmpty());
    KivraAlert::setIsShown(false);
    // The key works again without a new registration, so the alert is looked at when a key is
    // pressed, not when it is bound.
    EXPECT_EQ(press(QStringLiteral("shift+super+5")), QStringList{QStringLiteral("takeScreenshot")});

    hotkeys->unregisterHotkeys();
    EXPECT_TRUE(shortcuts->boundNames().isEmpty());
    EXPECT_TRUE(press(QStringLiteral("shift+super+5")).isEmpty());
}
