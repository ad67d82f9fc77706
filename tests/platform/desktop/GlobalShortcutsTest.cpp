/*
 * Drives global shortcuts with real key presses on an Xvfb display and checks which bound actions
 * run. The tests bind a name to a stored key code and modifier flags, send keys with xdotool, then
 * process Qt events until the activation signal arrives or a time limit passes. A second X
 * connection plays another program that holds a key. The last test needs no display: it checks the
 * tables that translate stored codes and flags to X11 and Qt values, on which the key choices in
 * the other tests rest.
 */
#include "platform/desktop/GlobalShortcuts.h"
#include "platform/desktop/GlobalShortcutsKeyMap.h"

#include "support/TestEnvironment.h"
#include "support/XvfbDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include <X11/keysym.h>

#include <gtest/gtest.h>

namespace {

// On the X side Command is the Super key and Option is Alt, so these two are pressed as
// shift+super and ctrl+alt.
constexpr quint32 kShiftCommand = GlobalShortcutsKeyMap::ShiftFlag | GlobalShortcutsKeyMap::CommandFlag;
constexpr quint32 kControlOption = GlobalShortcutsKeyMap::ControlFlag | GlobalShortcutsKeyMap::OptionFlag;

class GlobalShortcutsTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // display.
        ASSERT_TRUE(display.isRunning()) << "Xvfb did not start";
    }

    // Presses the keys and waits up to the limit for activations to arrive.
    QStringList press(GlobalShortcuts& shortcuts, const QString& keys, int waitMs = 1500)
    {
        // Filled by the lambda below through a reference, which is why the connection is cut
        // before this list goes out of scope.
        QStringList names;
        auto connection = QObject::connect(&shortcuts, &GlobalShortcuts::activated,
                                           [&names](const QString& name) { names.append(name); });
        EXPECT_EQ(display.xdotool({QStringLiteral("key"), keys}), 0);
        QElapsedTimer clock;
        clock.start();
        // Ends at the first activation, or after waitMs when none comes. A test that expects
        // nothing therefore waits its whole limit, for example 600 ms, while an expected
        // activation usually costs about 300 ms because of the second loop.
        while (clock.elapsed() < waitMs && names.isEmpty())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // A little longer, to catch a second (wrong) activation.
        while (clock.elapsed() < waitMs && clock.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QObject::disconnect(connection);
        return names;
    }

    XvfbDisplay display;
};

} // namespace

TEST_F(GlobalShortcutsTest, FiresOnItsKeysWhateverTheLockKeys)
{
    GlobalShortcuts shortcuts(display.name());
    ASSERT_TRUE(shortcuts.isAvailable());
    int screenshotRuns = 0;
    Qt::HANDLE actionThread = nullptr;
    // Code 23 is the "5" key in the key map, so this binding answers to shift+super+5.
    ASSERT_TRUE(shortcuts.bind(QStringLiteral("takeScreenshotShortcut"), 23, kShiftCommand, [&] {
        ++screenshotRuns;
        actionThread = QThread::currentThreadId();
    })) << shortcuts.errorString().toStdString();
    ASSERT_TRUE(shortcuts.bind(QStringLiteral("toggleWindowShortcut"), 8, kControlOption, [] {}));

    EXPECT_EQ(press(shortcuts, QStringLiteral("shift+super+5")),
              QStringList{QStringLiteral("takeScreenshotShortcut")});
    EXPECT_EQ(screenshotRuns, 1);
    EXPECT_EQ(actionThread, QThread::currentThreadId()) << "actions run on the main thread";
    EXPECT_EQ(press(shortcuts, QStringLiteral("ctrl+alt+c")),
              QStringList{QStringLiteral("toggleWindowShortcut")});

    // NumLock on, then CapsLock on as well, then both off again.
    for (const char* lock : {"Num_Lock", "Caps_Lock", "Num_Lock", "Caps_Lock"}) {
        // The four toggles leave NumLock alone, both locks, CapsLock alone, then neither. X11
        // matches a key grab against the exact modifier state, lock keys included, so a grab for
        // the plain combination alone would miss the first three rounds.
        ASSERT_EQ(display.xdotool({QStringLiteral("key"), QString::fromLatin1(lock)}), 0);
        EXPECT_EQ(press(shortcuts, QStringLiteral("shift+super+5")),
                  QStringList{QStringLiteral("takeScreenshotShortcut")})
            << "after toggling " << lock;
    }
    // One press before the loop and one in each of its four rounds.
    EXPECT_EQ(screenshotRuns, 5);
}

TEST_F(GlobalShortcutsTest, HoldingTheKeysFiresOnce)
{
    GlobalShortcuts shortcuts(display.name());
    int runs = 0;
    ASSERT_TRUE(shortcuts.bind(QStringLiteral("takeScreenshotShortcut"), 23, kShiftCommand, [&] { ++runs; }));
    // Held well past the keyboard's auto-repeat delay.
    ASSERT_EQ(
        display.xdotool({QStringLiteral("keydown"), QStringLiteral("shift+super+5"), QStringLiteral("sleep"),
                         QStringLiteral("1.5"), QStringLiteral("keyup"), QStringLiteral("shift+super+5")}),
        0);
    // Actions run from the event loop, so it gets half a second to deliver whatever the held keys
    // queued before the runs are counted.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(press(shortcuts, QStringLiteral("shift+super+5")),
              QStringList{QStringLiteral("takeScreenshotShortcut")})
        << "a new press after the release counts again";
}

TEST_F(GlobalShortcutsTest, OtherModifiersAndUnboundKeysDoNothing)
{
    GlobalShortcuts shortcuts(display.name());
    ASSERT_TRUE(shortcuts.bind(QStringLiteral("takeScreenshotShortcut"), 23, kShiftCommand, [] {}));

    EXPECT_TRUE(press(shortcuts, QStringLiteral("shift+5"), 600).isEmpty());
    // An extra Ctrl makes it another shortcut; only the lock keys are disregarded.
    EXPECT_TRUE(press(shortcuts, QStringLiteral("shift+super+ctrl+5"), 600).isEmpty());
    EXPECT_TRUE(press(shortcuts, QStringLiteral("shift+super+6"), 600).isEmpty());

    shortcuts.unbind(QStringLiteral("takeScreenshotShortcut"));
    EXPECT_FALSE(shortcuts.isBound(QStringLiteral("takeScreenshotShortcut")));
    EXPECT_TRUE(press(shortcuts, QStringLiteral("shift+super+5"), 600).isEmpty())
        << "unbound keys are let go";

    // Binding a name again replaces its key.
    ASSERT_TRUE(shortcuts.bind(QStringLiteral("x"), 23, kShiftCommand, [] {}));
    // Code 22 is the "6" key, so the name moves from shift+super+5 to shift+super+6 and the old
    // key must stop firing.
    ASSERT_TRUE(shortcuts.bind(QStringLiteral("x"), 22, kShiftCommand, [] {}));
    EXPECT_TRUE(press(shortcuts, QStringLiteral("shift+super+5"), 600).isEmpty());
    EXPECT_EQ(press(shortcuts, QStringLiteral("shift+super+6")), QStringList{QStringLiteral("x")});
}

TEST_F(GlobalShortcutsTest, RefusesKeysItCannotGrab)
{
    GlobalShortcuts shortcuts(display.name());
    // The key map has no entry for this code, so bind() fails whatever the display allows.
    EXPECT_FALSE(shortcuts.bind(QStringLiteral("unknown"), 0x34, kShiftCommand, [] {}));
    EXPECT_TRUE(shortcuts.errorString().contains(QStringLiteral("unknown key code")));

    // Another program already holds Shift+Super+7 (NumLock off).
    xcb_connection_t* other = display.connection();
    // Zero serves as "not found", since X11 key codes start at 8.
    xcb_keycode_t seven = 0;
    {
        // Keycode of "7" on the server's keyboard map.
        const xcb_setup_t* setup = xcb_get_setup(other);
        // The reply is allocated by xcb and belongs to the caller, hence the free() once the
        // search is done.
        auto* mapping = xcb_get_keyboard_mapping_reply(
            other,
            xcb_get_keyboard_mapping(other, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1),
            nullptr);
        ASSERT_NE(mapping, nullptr);
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
        for (int code = setup->min_keycode; code <= setup->max_keycode && !seven; ++code) {
            // The symbols lie in one flat array with keysyms_per_keycode entries for each key
            // code, the unshifted one first. With a lowest code of 8 and 7 symbols per code, code
            // 16 starts at index (16 - 8) * 7 = 56.
            if (syms[(code - setup->min_keycode) * mapping->keysyms_per_keycode] == XK_7)
                seven = xcb_keycode_t(code);
        }
        std::free(mapping);
    }
    ASSERT_NE(seven, 0);
    xcb_grab_key(other, 1, display.root(), XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4, seven, XCB_GRAB_MODE_ASYNC,
                 XCB_GRAB_MODE_ASYNC);
    // xcb queues requests, so the grab has to reach the server before bind() tries the same key,
    // or bind() could win.
    display.sync();

    EXPECT_FALSE(shortcuts.bind(QStringLiteral("takeFullScreenshot"), 26, kShiftCommand, [] {}));
    EXPECT_TRUE(shortcuts.errorString().contains(QStringLiteral("another program")));
    // A failed bind must not leave the name registered.
    EXPECT_FALSE(shortcuts.isBound(QStringLiteral("takeFullScreenshot")));
    // Its partial grabs were undone: once the other program lets go, binding works.
    xcb_ungrab_key(other, seven, display.root(), XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4);
    display.sync();
    EXPECT_TRUE(shortcuts.bind(QStringLiteral("takeFullScreenshot"), 26, kShiftCommand, [] {}));
}

TEST(GlobalShortcutsKeyMapTest, StoredCodesMapToX11AndQtKeys)
{
    // Each row is checked in three directions: stored code to X11 symbol, stored code to Qt key,
    // and Qt key back to stored code.
    const struct
    {
        int keyCode;
        quint32 keysym;
        Qt::Key qtKey;
    } cases[] = {
        {0, XK_a, Qt::Key_A},
        {1, XK_s, Qt::Key_S},
        {8, XK_c, Qt::Key_C},
        {9, XK_v, Qt::Key_V},
        {15, XK_r, Qt::Key_R},
        {22, XK_6, Qt::Key_6},
        {23, XK_5, Qt::Key_5},
        {26, XK_7, Qt::Key_7},
        {28, XK_8, Qt::Key_8},
        {32, XK_u, Qt::Key_U},
        {34, XK_i, Qt::Key_I},
        {49, XK_space, Qt::Key_Space},
        {0x24, XK_Return, Qt::Key_Return},
        {0x7A, XK_F1, Qt::Key_F1},
        {0x7E, XK_Up, Qt::Key_Up},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GlobalShortcutsKeyMap::keysymForKeyCode(c.keyCode), c.keysym) << c.keyCode;
        EXPECT_EQ(GlobalShortcutsKeyMap::qtKeyForKeyCode(c.keyCode), c.qtKey) << c.keyCode;
        EXPECT_EQ(GlobalShortcutsKeyMap::keyCodeForQtKey(c.qtKey), c.keyCode) << c.keyCode;
    }
    EXPECT_EQ(GlobalShortcutsKeyMap::keysymForKeyCode(0x0A), 0u) << "a code no key of the table has";
    EXPECT_EQ(GlobalShortcutsKeyMap::qtKeyForKeyCode(-1), Qt::Key_unknown);
    // The way back is not one to one: Return and the keypad's Enter both give 0x24, while 0x24
    // itself gives Return.
    EXPECT_EQ(GlobalShortcutsKeyMap::keyCodeForQtKey(Qt::Key_Enter), 0x24);
    // The marker for "no code" is -1 because 0 is a real code, that of the "A" key.
    EXPECT_EQ(GlobalShortcutsKeyMap::keyCodeForQtKey(Qt::Key_Launch0), -1);

    // Modifier flags both ways.
    const quint32 all = 0x20000 | 0x40000 | 0x80000 | 0x100000;
    EXPECT_EQ(GlobalShortcutsKeyMap::qtModifiersForFlags(all),
              Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // 0x20000 for Shift plus 0x100000 for Command, which Qt's Meta stands for here.
    EXPECT_EQ(GlobalShortcutsKeyMap::flagsForQtModifiers(Qt::ShiftModifier | Qt::MetaModifier), 0x120000u);
    EXPECT_EQ(GlobalShortcutsKeyMap::x11ModifiersForFlags(0x120000), XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4);
    // 0xC0000 is 0x40000 (Control) plus 0x80000 (Option), and Option becomes Mod1.
    EXPECT_EQ(GlobalShortcutsKeyMap::x11ModifiersForFlags(0xC0000), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    EXPECT_EQ(GlobalShortcutsKeyMap::x11ModifiersForFlags(0x10000), 0) << "Caps Lock's flag is no modifier";
}
