// The screenshot runner: the tool's arguments, naming after windows, and whole
// runs against a private Xvfb with the real tool.

#include "capture/VeskScreenshot.h"
#include "capture/CaptureToolSupport.h"

#include "foundation/VeskPreferences.h"
#include "platform/NotificationCenter.h"
#include "platform/desktop/Pasteboard.h"
#include "platform/desktop/ScreenshotTool.h"
#include "upload/VeskPasteboardController.h"
#include "upload/VeskUpload.h"

#include "support/TestEnvironment.h"
#include "support/XvfbDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The name without the " <time stamp>" that every cleaned name ends with.
QString withoutTimestamp(const QString& name)
{
    // The stamp is a date of four, two and two digits, the word "at", a time with dots whose hour
    // may have one digit, and some text after it. The pattern is anchored at the end, so similar
    // text earlier in a name is left alone.
    static const QRegularExpression stamp(
        QStringLiteral(" \\d{4}-\\d{2}-\\d{2} at \\d{1,2}\\.\\d{2}\\.\\d{2} .+$"));
    const QRegularExpressionMatch match = stamp.match(name);
    // A missing stamp fails the test but does not stop it. The name then comes back whole, so the
    // caller's comparison fails too and shows the full text.
    EXPECT_TRUE(match.hasMatch()) << "no time stamp in: " << name.toStdString();
    return match.hasMatch() ? name.left(match.capturedStart()) : name;
}

// Having no name and having an empty name are different states, which is why hasName is a
// parameter of its own. The defaults describe an ordinary window with an unknown process.
WindowList::Window window(const QString& name, const QRect& bounds, int layer = WindowList::NormalLayer,
                          qint64 pid = 0, const QString& owner = {}, bool hasName = true)
{
    WindowList::Window w;
    w.name = name;
    w.hasName = hasName;
    w.bounds = bounds;
    w.layer = layer;
    w.pid = pid;
    w.ownerName = owner;
    return w;
}

} // namespace

TEST(VeskScreenshotArgumentsTest, CustomArgumentsChooseTheMode)
{
    // The tool gets whole numbers, cut towards zero: 10.7 becomes 10 and -5.5 becomes -5, not -6.
    // The returned rectangle keeps the fractions. "-W" wins over a rectangle, which is then
    // dropped from both the arguments and the result. Other custom arguments keep their order and
    // come before "-x" and "-c", and only option 1 adds "-i".
    const struct
    {
        unsigned option;
        QStringList custom;
        QStringList arguments;
        QRectF rect;
        bool windowMode;
    } cases[] = {
        {0,
         {QStringLiteral("{{10.7, 20.2}, {300.9, 200}}")},
         {QStringLiteral("-R10,20,300,200"), QStringLiteral("-x"), QStringLiteral("-c")},
         QRectF(10.7, 20.2, 300.9, 200),
         false},
        {0,
         {QStringLiteral("{{-5.5, 0}, {10, 10}}")},
         {QStringLiteral("-R-5,0,10,10"), QStringLiteral("-x"), QStringLiteral("-c")},
         QRectF(-5.5, 0, 10, 10),
         false},
        {0,
         {QStringLiteral("{{1, 2}, {3, 4}}"), QStringLiteral("-W")},
         {QStringLiteral("-W"), QStringLiteral("-x"), QStringLiteral("-c")},
         QRectF(),
         true},
        {1, {}, {QStringLiteral("-x"), QStringLiteral("-c"), QStringLiteral("-i")}, QRectF(), false},
        {2, {}, {QStringLiteral("-x"), QStringLiteral("-c")}, QRectF(), false},
        {0,
         {QStringLiteral("-a"), QStringLiteral("-b"), QStringLiteral("-T3")},
         {QStringLiteral("-a"), QStringLiteral("-b"), QStringLiteral("-T3"), QStringLiteral("-x"),
          QStringLiteral("-c")},
         QRectF(),
         false},
    };
    for (const auto& c : cases) {
        // Both outputs start with wrong values, so the function must write them in every case,
        // even when there is no rectangle to report.
        QRectF rect(1, 1, 1, 1);
        bool windowMode = !c.windowMode;
        EXPECT_EQ(VeskScreenshot::toolArguments(c.option, c.custom, &rect, &windowMode), c.arguments)
            << c.custom.join(' ').toStdString();
        EXPECT_EQ(rect, c.rect);
        EXPECT_EQ(windowMode, c.windowMode);
    }
}

TEST(VeskScreenshotArgumentsTest, ReadsTheLastCaptureRectOfTheOutput)
{
    // The last match wins, and it may stand in the middle of a line: the text "said" before it
    // does no harm.
    EXPECT_EQ(VeskScreenshot::captureRectFromOutput(
                  "noise\ncaptureRect = (1, 2, 3, 4)\nsaid captureRect = (10.5, 20, 30, 40)\n"),
              QRectF(10.5, 20, 30, 40));
    // The pattern does not accept a negative origin, so the second line is passed over and the
    // first one counts.
    EXPECT_EQ(
        VeskScreenshot::captureRectFromOutput("captureRect = (1, 2, 3, 4)\ncaptureRect = (-1, 2, 3, 4)\n"),
        QRectF(1, 2, 3, 4))
        << "a line outside the pattern is skipped";
    EXPECT_FALSE(VeskScreenshot::captureRectFromOutput("kivra-screencapture: cancelled\n").has_value());
    // The first line alone would be a valid match, but two bad bytes after it make the whole
    // output unusable.
    EXPECT_FALSE(VeskScreenshot::captureRectFromOutput("captureRect = (1, 2, 3, 4)\n\xff\xfe").has_value())
        << "output that is not UTF-8 is ignored";
}

TEST(VeskScreenshotNamingTest, CleansNamesForFiles)
{
    const struct
    {
        // No name at all is a case of its own and gives the fallback "Kivra".
        std::optional<QString> input;
        // Schemes and characters that are awkward in file names are removed, and runs of white
        // space, including U+202F, shrink to one space. Dots turn into hyphens in the name that
        // starts with one, but "example.com" keeps its dot. Percent escapes are decoded, so
        // "Report%20Q3" gives "Report Q3"; "100% done" is not a valid escape, and the whole name
        // is replaced by the fallback.
        QString cleaned;
    } cases[] = {
        {QStringLiteral("https://example.com/path?q=1"), QStringLiteral("example.compathq=1")},
        {QStringLiteral(".hidden.file"), QStringLiteral("-hidden-file")},
        {std::nullopt, QStringLiteral("Kivra")},
        {QStringLiteral("one   two"), QStringLiteral("one two")},
        {QStringLiteral("Report%20Q3"), QStringLiteral("Report Q3")},
        {QStringLiteral("100% done"), QStringLiteral("Kivra")},
        {QStringLiteral("a+b:c\\d*e!f|g\"h<i>j"), QStringLiteral("abcdefghij")},
        {QStringLiteral("file:///home/x"), QStringLiteral("homex")},
        {QStringLiteral("\t Mail \u202F inbox  "), QStringLiteral("Mail inbox")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withoutTimestamp(VeskScreenshot::sanitizeFileNameString(c.input)), c.cleaned)
            << c.input.value_or(QStringLiteral("(none)")).toStdString();

    // The limit of 215 characters applies to the name before the stamp is added, so a long title
    // cannot push the stamp out.
    const QString long300(300, QLatin1Char('w'));
    EXPECT_EQ(withoutTimestamp(VeskScreenshot::sanitizeFileNameString(long300)),
              QString(215, QLatin1Char('w')));
}

TEST(VeskScreenshotNamingTest, TheFrontmostOrdinaryWindowUnderTheRectangleNamesIt)
{
    // Covers 100 to 150 on both axes. The list runs from front to back, and the first three
    // windows must be passed over for different reasons: the first ends at y = 30, the second is
    // on the popup layer, and the third is called "Menubar" although it covers the rectangle.
    // "Behind" has the same bounds as the editor and loses only by its order.
    const QRectF rect(100, 100, 50, 50);
    const QList<WindowList::Window> windows = {
        window(QStringLiteral("Menubar"), {0, 0, 1000, 30}, WindowList::NormalLayer, 1,
               QStringLiteral("Shell")),
        window(QStringLiteral("Menu"), {90, 90, 100, 100}, WindowList::PopupLayer, 2,
               QStringLiteral("Popup")),
        window(QStringLiteral("Menubar"), {90, 90, 100, 100}, WindowList::NormalLayer, 3,
               QStringLiteral("Bar")),
        window(QStringLiteral("Editor – notes.txt"), {0, 0, 400, 400}, WindowList::NormalLayer, 4242,
               QStringLiteral("Editor")),
        window(QStringLiteral("Behind"), {0, 0, 400, 400}, WindowList::NormalLayer, 7,
               QStringLiteral("Other")),
    };
    QStringList resolved = VeskScreenshot::resolveDropNameAndPID(rect, windows);
    // Name, process id as text, and owner, in that order. This check is fatal because the next
    // lines index into the list.
    ASSERT_EQ(resolved.size(), 3);
    EXPECT_EQ(withoutTimestamp(resolved[0]), QStringLiteral("Editor – notes.txt"));
    EXPECT_EQ(resolved[1], QStringLiteral("4242"));
    EXPECT_EQ(resolved[2], QStringLiteral("Editor"));

    // A window without a name matches too, but gives no name.
    resolved = VeskScreenshot::resolveDropNameAndPID(
        rect, {window({}, {100, 100, 10, 10}, WindowList::NormalLayer, 0, QStringLiteral("Anon"), false)});
    // An unknown process id of 0 becomes an empty string, not "0". The window is only 10 by 10, so
    // overlapping the rectangle is enough; it need not cover it.
    EXPECT_EQ(resolved, (QStringList{QString(), QString(), QStringLiteral("Anon")}));

    // Nothing under the rectangle: the last owner seen.
    resolved = VeskScreenshot::resolveDropNameAndPID(
        rect, {window(QStringLiteral("Far"), {500, 500, 10, 10}, WindowList::NormalLayer, 9,
                      QStringLiteral("Far App")),
               window(QStringLiteral("Farther"), {700, 700, 10, 10}, WindowList::NormalLayer, 9, {})});
    // "Farther" comes later but has no owner, so it does not overwrite "Far App". The process id
    // stays empty, because without a match only the owner is passed on.
    EXPECT_EQ(resolved, (QStringList{QString(), QString(), QStringLiteral("Far App")}));
}

TEST(VeskScreenshotNamingTest, AWindowCaptureIsNamedByItsSize)
{
    // The first two windows have the browser's size but are skipped, one for being called
    // "Menubar" and one for its empty name.
    const QList<WindowList::Window> windows = {
        window(QStringLiteral("Menubar"), {0, 0, 800, 600}),
        window(QString(), {0, 0, 800, 600}),
        window(QStringLiteral("Browser"), {10, 10, 800, 600}),
        window(QStringLiteral("Terminal"), {0, 0, 640, 480}),
    };
    // The shadow adds 68 pixels in each direction: 800 + 68 = 868 and 600 + 68 = 668. Both this
    // size and the plain window size have to match.
    EXPECT_EQ(
        withoutTimestamp(VeskScreenshot::windowNameForImageSize({868, 668}, windows).value_or(QString())),
        QStringLiteral("Browser"))
        << "a capture with a shadow";
    EXPECT_EQ(
        withoutTimestamp(VeskScreenshot::windowNameForImageSize({640, 480}, windows).value_or(QString())),
        QStringLiteral("Terminal"))
        << "our own window captures carry no shadow";
    EXPECT_FALSE(VeskScreenshot::windowNameForImageSize({500, 500}, windows).has_value());
}

namespace {

class VeskScreenshotRunTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no capture is tried
        // without a display.
        ASSERT_TRUE(display.isRunning()) << "Xvfb did not start";
        // Points this process at the private display; the capture tool gets the same display
        // through the environment passed to it below.
        qputenv("DISPLAY", display.name());
        ScreenshotTool& tool = ScreenshotTool::shared();
        useBuiltCaptureTool(tool, display.environment());
        // The class property is two strings that each end in a zero byte, 7 + 7 = 14 bytes. The
        // length is given explicitly because the array would otherwise end at the first zero.
        display.createWindow({100, 50, 200, 100}, 0xff0000, QStringLiteral("Quarterly Report.pdf"), 0,
                             QByteArray("viewer\0Viewer\0", 14));
        VeskScreenshot::hooks() = {};
        // The hooks are shared by the whole process and this one captures the fixture, so TearDown
        // resets them before the fixture goes away.
        VeskScreenshot::hooks().toolDidExit = [this] { ++exits; };
        // Naming by window title is on, so an empty name in a test is a decision of the runner and
        // not an effect of the setting.
        VeskPreferences::setShouldNameDropsUsingWindowTitles(true);
    }

    void TearDown() override
    {
        VeskScreenshot::hooks() = {};
        // The observer refers to local variables of a finished test body, so it has to go before
        // anything else posts the notification.
        NotificationCenter::defaultCenter().removeObserver(token);
        KivraTest::TearDown();
    }

    // Starts a run and pumps the event loop until it completes, since the tool is a separate
    // process whose exit arrives as an event. After 15 seconds without a result it returns
    // nullopt, which callers must check first.
    std::optional<VeskScreenshot::Outcome> capture(unsigned action, unsigned option,
                                                   const QStringList& custom)
    {
        int calls = 0;
        std::optional<VeskScreenshot::Outcome> outcome;
        VeskScreenshot::performScreenshot(action, option, custom, [&](const VeskScreenshot::Outcome& o) {
            ++calls;
            outcome = o;
        });
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 15000 && !outcome)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Events are pumped until 300 ms after the start, so that a second completion of a quick
        // run would be counted as well.
        while (clock.elapsed() < 15000 && clock.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Zero is allowed here: a run that timed out shows up as an empty outcome in the caller.
        EXPECT_LE(calls, 1) << "a run completes once";
        return outcome;
    }

    XvfbDisplay display;
    int exits = 0;
    NotificationCenter::Token token = 0;
};

} // namespace

TEST_F(VeskScreenshotRunTest, AWholeScreenCaptureIsNeverNamedFromItsRectangle)
{
    // The rectangle contains the test window, which spans x 100 to 300 and y 50 to 150. Looking up
    // a name by rectangle would therefore find "Quarterly Report.pdf", and the empty name proves
    // that no such lookup took place.
    const auto screen = capture(VeskScreenshot::PermissionProbe, VeskScreenshot::WholeScreenOrWindow,
                                {QStringLiteral("{{0, 0}, {300, 200}}")});
    ASSERT_TRUE(screen.has_value());
    EXPECT_TRUE(screen->captured) << screen->error.toStdString();
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(screen->name.isEmpty());
    EXPECT_EQ(Pasteboard::general()->image().size(), QSize(300, 200));
}

TEST_F(VeskScreenshotRunTest, NothingHappensWhenNoNewImageArrived)
{
    int uploads = 0;
    // The token is kept in the fixture so that TearDown can remove the observer even if an
    // assertion ends the test early.
    token = NotificationCenter::defaultCenter().addObserver(VeskUpload::InitiatedNotification,
                                                            [&](const Notification&) { ++uploads; });
    bool annotated = false;
    VeskScreenshot::hooks().openInAnnotationEditor = [&](const VSKDropRef&) { annotated = true; };
    // The count rises with each change of the clipboard, so comparing it at the end shows that a
    // failed run left the clipboard untouched.
    const qint64 before = Pasteboard::general()->changeCount();

    // Both actions would have a visible effect after a successful capture: one starts an upload,
    // the other opens the editor.
    for (unsigned action : {unsigned(VeskScreenshot::Upload), unsigned(VeskScreenshot::Annotate)}) {
        // The rectangle lies outside the display, so the real tool fails and its message has to
        // reach the outcome.
        const auto outcome =
            capture(action, VeskScreenshot::NonInteractive, {QStringLiteral("{{5000, 5000}, {100, 100}}")});
        ASSERT_TRUE(outcome.has_value());
        EXPECT_FALSE(outcome->captured);
        EXPECT_TRUE(outcome->error.contains(QStringLiteral("off every screen")))
            << outcome->error.toStdString();
    }
    EXPECT_EQ(exits, 2) << "the controller hears of every exit";
    EXPECT_EQ(uploads, 0);
    EXPECT_FALSE(annotated);
    EXPECT_EQ(Pasteboard::general()->changeCount(), before);
}

TEST_F(VeskScreenshotRunTest, AnAnnotateCaptureOpensTheEditorAndKeepsItsImageOnTheClipboard)
{
    VSKDropRef opened;
    VeskScreenshot::hooks().openInAnnotationEditor = [&](const VSKDropRef& drop) { opened = drop; };
    // Starts at the test window's top left corner and lies inside it. The size of 40 by 30 is what
    // identifies the image on the clipboard below.
    const auto outcome = capture(VeskScreenshot::Annotate, VeskScreenshot::NonInteractive,
                                 {QStringLiteral("{{100, 50}, {40, 30}}")});
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->captured) << outcome->error.toStdString();
    ASSERT_TRUE(opened != nullptr) << "an image drop goes to the editor";
    // The clipboard is never left empty; the image no longer counts as the
    // user's own copy, so a link may replace it.
    EXPECT_EQ(Pasteboard::general()->image().size(), QSize(40, 30));
    // Equal counts mean that the latest clipboard change was the program's own write. Had the user
    // copied something since, the current count would be higher and the content would be theirs.
    EXPECT_EQ(VeskPasteboardController::lastAutomaticWrite(), Pasteboard::general()->changeCount());
}
