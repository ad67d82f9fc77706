/*
 * Checks when the application counts as a UI element rather than a foreground one, what that does
 * to its windows in the taskbar, and which screens count as high-density. The first test runs in
 * this process and walks through the combinations of request, setting and full-screen support. The
 * others need a different platform or scale factor, which Qt reads once at start-up, so they run
 * this executable again with a changed environment and a test filter. An environment variable
 * tells the child test that it was started this way; in an ordinary run it skips itself.
 */
#include "foundation/ui/windows/TaskbarPresence.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "foundation/ui/windows/FullScreenSpaceSupport.h"
#include "platform/desktop/TaskbarEntry.h"
#include "support/XvfbDisplay.h"

#include <QApplication>
#include <QCoreApplication>
#include <QProcess>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class SuppressingSupport : public FullScreenSpaceSupport
{
public:
    bool isSuppressingDockIcon() const override { return true; }
};

// Runs one test of this executable in a child process with the environment.
struct ChildRun
{
    // Stays -1 unless the child ends normally, so a timeout, a crash or a failed start cannot pass
    // for success.
    int exitCode = -1;
    QString output;
};

ChildRun runChildTest(const QString& filter, QProcessEnvironment env)
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    ChildRun run;
    // False after 60 seconds, or at once if the child could not start. The child is then killed
    // and given 3 seconds to end, and its output is not collected.
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished(3000);
        return run;
    }
    // After a crash exitCode() means nothing, so it is read only on a normal exit.
    run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    run.output = QString::fromUtf8(child.readAll());
    return run;
}

TEST(TaskbarPresence, ProcessTypeByTheRequestTheSettingAndTheFullScreenSupport)
{
    // Suppression by the full-screen support wins over everything. Without it the result is
    // UIElement only when hiding was requested and the setting is off; the setting alone, or the
    // request alone, leaves Foreground.
    const struct
    {
        const char* name;
        bool hidden;
        bool showIconSetting;
        bool suppressing;
        TaskbarPresence::ProcessType expected;
    } rows[] = {
        {"hidden, setting off", true, false, false, TaskbarPresence::ProcessType::UIElement},
        {"hidden, setting on", true, true, false, TaskbarPresence::ProcessType::Foreground},
        {"shown, setting off", false, false, false, TaskbarPresence::ProcessType::Foreground},
        {"shown, setting on", false, true, false, TaskbarPresence::ProcessType::Foreground},
        {"shown while suppressed", false, true, true, TaskbarPresence::ProcessType::UIElement},
        {"hidden while suppressed", true, true, true, TaskbarPresence::ProcessType::UIElement},
    };
    for (const auto& row : rows) {
        VeskPreferences::setShowIconInDock(row.showIconSetting);
        // Installing a null pointer takes away the support left by the row before.
        FullScreenSpaceSupport::install(row.suppressing ? std::make_shared<SuppressingSupport>() : nullptr);
        Zovodazarize::setDockIconHidden(row.hidden);
        EXPECT_EQ(TaskbarPresence::shared().processType(), row.expected) << row.name;
    }
    // The support and the process type are shared by the whole process, so they are put back for
    // the tests that run after this one.
    FullScreenSpaceSupport::install(nullptr);
    TaskbarPresence::shared().setProcessType(TaskbarPresence::ProcessType::Foreground);
}

// On a real X server: the ordinary windows of a UI-element Kivra, open or
// shown later, ask to be left out of the taskbar; tool windows are left alone;
// going back to foreground clears the mark.
TEST(TaskbarPresence, MarksOrdinaryWindowsOnX11)
{
    // The server has to outlive the child, which uses it until runChildTest returns.
    XvfbDisplay display;
    ASSERT_TRUE(display.isRunning());
    QProcessEnvironment env = display.environment();
    env.insert(QStringLiteral("KIVRA_TASKBAR_CHILD"), QStringLiteral("1"));
    const ChildRun run = runChildTest(QStringLiteral("TaskbarPresenceChild.*"), env);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // Exit code 0 is not enough: a filter that matches nothing, or a child test that skips itself,
    // also exits with 0. This line appears only if the one test really ran and passed.
    EXPECT_TRUE(run.output.contains("[  PASSED  ] 1 test")) << run.output.toStdString();
}

TEST(TaskbarPresenceChild, OnX11)
{
    if (qEnvironmentVariableIsEmpty("KIVRA_TASKBAR_CHILD"))
        GTEST_SKIP() << "runs in the child process of MarksOrdinaryWindowsOnX11";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    auto& presence = TaskbarPresence::shared();

    QWidget openBefore;
    openBefore.resize(100, 80);
    openBefore.show();
    // Created before the switch but shown after it, so it goes through the same path as shownLater
    // and differs only in its window type.
    QWidget tool(nullptr, Qt::Tool);
    tool.resize(50, 50);

    // Windows that are already open must be marked by the switch itself; nothing shows them again.
    presence.setProcessType(TaskbarPresence::ProcessType::UIElement);
    EXPECT_TRUE(TaskbarEntry::skipsTaskbar(&openBefore));

    QWidget shownLater;
    shownLater.resize(100, 80);
    shownLater.show();
    tool.show();
    // Lets the show events and the X11 traffic be handled before the marks are read.
    QApplication::processEvents();
    EXPECT_TRUE(TaskbarEntry::skipsTaskbar(&shownLater));
    EXPECT_FALSE(TaskbarEntry::skipsTaskbar(&tool));

    // Hidden and shown again, it keeps the mark.
    shownLater.hide();
    shownLater.show();
    QApplication::processEvents();
    EXPECT_TRUE(TaskbarEntry::skipsTaskbar(&shownLater));

    presence.setProcessType(TaskbarPresence::ProcessType::Foreground);
    EXPECT_FALSE(TaskbarEntry::skipsTaskbar(&openBefore));
    EXPECT_FALSE(TaskbarEntry::skipsTaskbar(&shownLater));
    // Checks that the marking of newly shown windows has stopped too, not only that the old marks
    // are gone.
    QWidget shownAfter;
    shownAfter.show();
    QApplication::processEvents();
    EXPECT_FALSE(TaskbarEntry::skipsTaskbar(&shownAfter));
}

// A screen is high-density from a device pixel ratio of 2; no screen given
// means the primary one.
TEST(ScreenDensity, RetinaFromTheDevicePixelRatio)
{
    // The limit lies above 1.5 and at or below 2, so a fractional scale of 1.5 is still not
    // high-density.
    const struct
    {
        const char* scale;
        bool retina;
    } rows[] = {{"1", false}, {"2", true}, {"3", true}, {"1.5", false}};
    for (const auto& row : rows) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform needs no display, so the answer depends on the scale factor
        // alone.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(row.scale));
        env.insert(QStringLiteral("KIVRA_RETINA_CHILD"), QStringLiteral("1"));
        const ChildRun run = runChildTest(QStringLiteral("ScreenDensityChild.*"), env);
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        // If the child skipped itself it would exit with 0 but print neither line, and this check
        // would fail.
        const QString expected = row.retina ? "retina: yes" : "retina: no";
        EXPECT_TRUE(run.output.contains(expected)) << "scale " << row.scale << "\n"
                                                   << run.output.toStdString();
    }
}

TEST(ScreenDensityChild, Answer)
{
    if (qEnvironmentVariableIsEmpty("KIVRA_RETINA_CHILD"))
        GTEST_SKIP() << "runs in the child process of RetinaFromTheDevicePixelRatio";
    const bool retina = Zovodazarize::isRetina(nullptr);
    EXPECT_EQ(Zovodazarize::isRetina(QGuiApplication::primaryScreen()), retina);
    // The parent process searches the output for this exact text, so the two must be changed
    // together.
    std::printf("retina: %s\n", retina ? "yes" : "no");
}

} // namespace
