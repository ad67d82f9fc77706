/*
 * Runs the canvas fixture as a separate process on a private X server and works it from outside.
 * Pointer and key input goes through xdotool, while commands and their one-line answers go through
 * the process's standard input and output. SetUp reads the ready line for the canvas position and
 * height, which at() needs to turn canvas points into screen pixels. Input and commands travel by
 * different routes, so the input helpers end with a pause to give the fixture time to handle the
 * events before it is asked for its state.
 */
#include "support/XvfbDisplay.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The canvas fixture on a private X server, and xdotool acting on it as a user.
class CanvasUnderXvfb : public ::testing::Test
{
protected:
    // Declared before the process so that it is destroyed after it; the fixture has its display
    // for as long as it lives.
    XvfbDisplay display{1024, 768};
    QProcess fixture;
    QPoint origin;
    double height = 0;

    void SetUp() override
    {
        if (!display.isRunning())
            GTEST_SKIP() << "Xvfb did not start";
        fixture.setProcessEnvironment(display.environment());
        fixture.start(QStringLiteral(KIVRA_CANVAS_FIXTURE), QStringList());
        ASSERT_TRUE(fixture.waitForStarted(10000));
        // The line reads "ready", x, y, height and a fifth number, parted by spaces. A line that
        // timed out is empty and fails the next check, and value() answers an empty string for a
        // missing field.
        const QStringList ready = line().split(QLatin1Char(' '));
        ASSERT_EQ(ready.value(0), QStringLiteral("ready"));
        origin = QPoint(ready.value(1).toInt(), ready.value(2).toInt());
        height = ready.value(3).toDouble();
        // at() applies no scale to canvas points, so the test stops unless this number is 1.
        ASSERT_EQ(ready.value(4).toDouble(), 1.0);
    }

    void TearDown() override
    {
        // Reached also when SetUp skipped the test or the process did not start; there is nothing
        // to stop then.
        if (fixture.state() == QProcess::NotRunning)
            return;
        fixture.write("quit\n");
        if (!fixture.waitForFinished(5000))
            fixture.kill();
        fixture.waitForFinished(3000);
    }

    QString line()
    {
        // One read can bring part of a line, hence the loop. The ten seconds count for each wait,
        // and running out of time answers an empty string.
        while (!fixture.canReadLine())
            if (!fixture.waitForReadyRead(10000))
                return {};
        return QString::fromUtf8(fixture.readLine()).trimmed();
    }
    QString ask(const QString& command)
    {
        fixture.write((command + QLatin1Char('\n')).toUtf8());
        return line();
    }

    // A canvas point (y up) on the screen.
    QStringList at(QPointF p) const
    {
        // With a canvas 700 high, the point (300, 300) lands 300 right of the origin and 400 below
        // it.
        return {QString::number(origin.x() + qRound(p.x())),
                QString::number(origin.y() + qRound(height - p.y()))};
    }
    void drag(QPointF from, QPointF to)
    {
        QStringList steps{QStringLiteral("mousemove")};
        steps << at(from) << QStringLiteral("mousedown") << QStringLiteral("1");
        // The way is split in quarters: from (300, 300) to (420, 380) the pointer stops at (330,
        // 320), (360, 340), (390, 360) and the end, so the canvas sees a drag and not a jump.
        for (int i = 1; i <= 4; ++i)
            steps << QStringLiteral("mousemove") << at(from + (to - from) * i / 4.0)
                  << QStringLiteral("sleep") << QStringLiteral("0.05");
        steps << QStringLiteral("mouseup") << QStringLiteral("1") << QStringLiteral("sleep")
              << QStringLiteral("0.2");
        // A failed assertion leaves this helper, not the test that called it.
        ASSERT_EQ(display.xdotool(steps), 0);
    }
    void keys(const QStringList& keys)
    {
        ASSERT_EQ(display.xdotool(
                      QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} +
                      keys + QStringList{QStringLiteral("sleep"), QStringLiteral("0.3")}),
                  0);
    }
};

} // namespace

// A 600 x 400 picture in a 900 x 700 canvas lies at (150, 150).
TEST_F(CanvasUnderXvfb, DrawTypeCropUndoRedoAndExportWhatTheModelFlattens)
{
    ASSERT_EQ(ask(QStringLiteral("tool 0")), QStringLiteral("ok"));
    drag(QPointF(300, 300), QPointF(420, 380));
    // No text tool is chosen: typing straight after the arrow is drawn makes the text.
    keys({QStringLiteral("H"), QStringLiteral("i")});
    EXPECT_EQ(ask(QStringLiteral("state")), QStringLiteral("state 600x400 ArrowNormal,Text:Hi"));

    ASSERT_EQ(ask(QStringLiteral("tool 5")), QStringLiteral("ok"));
    // The rectangle is drawn after the text but is listed before it, because the text lies in a
    // higher layer.
    drag(QPointF(500, 250), QPointF(650, 350));
    EXPECT_EQ(ask(QStringLiteral("state")),
              QStringLiteral("state 600x400 ArrowNormal,ShapeRectangle,Text:Hi"));

    ASSERT_EQ(ask(QStringLiteral("tool 7")), QStringLiteral("ok"));
    drag(QPointF(200, 200), QPointF(700, 500));
    keys({QStringLiteral("Return")});
    // The first part shows the new size, 700 - 200 by 500 - 200. The whole answer is kept to
    // compare with the state after redo.
    const QString cropped = ask(QStringLiteral("state"));
    EXPECT_TRUE(cropped.startsWith(QStringLiteral("state 500x300 "))) << cropped.toStdString();

    keys({QStringLiteral("ctrl+z")});
    EXPECT_EQ(ask(QStringLiteral("state")),
              QStringLiteral("state 600x400 ArrowNormal,ShapeRectangle,Text:Hi"));
    keys({QStringLiteral("ctrl+shift+z")});
    EXPECT_EQ(ask(QStringLiteral("state")), cropped);

    QTemporaryDir folder;
    const QString exported = folder.filePath(QStringLiteral("export.png"));
    const QString flattened = folder.filePath(QStringLiteral("flat.png"));
    ASSERT_EQ(ask(QStringLiteral("export ") + exported), QStringLiteral("ok"));
    ASSERT_EQ(ask(QStringLiteral("flatten ") + flattened), QStringLiteral("ok"));
    const QImage a = QImage(exported).convertToFormat(QImage::Format_ARGB32);
    const QImage b = QImage(flattened).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_EQ(a.size(), QSize(500, 300));
    int different = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // Small differences of up to 8 in a colour channel are let pass; alpha is not
            // compared.
            if (std::abs(qRed(p) - qRed(q)) > 8 || std::abs(qGreen(p) - qGreen(q)) > 8 ||
                std::abs(qBlue(p) - qBlue(q)) > 8)
                ++different;
        }
    // For 500 x 300 pixels the limit is 750, half a percent.
    EXPECT_LT(different, a.width() * a.height() / 200) << different;
    // The graphics are in it: not just the picture.
    int coloured = 0;
    for (int x = 0; x < a.width(); ++x)
        for (int y = 0; y < a.height(); ++y)
            if (qRed(a.pixel(x, y)) > 240 && qGreen(a.pixel(x, y)) < 140)
                ++coloured;
    EXPECT_GT(coloured, 50);
}
