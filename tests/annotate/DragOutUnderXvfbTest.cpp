/*
 * Runs a fixture program on its own X display, drags a PNG out of it with xdotool and checks the
 * lines the program prints. SetUp starts the program and waits for its ready line, a test drags
 * and then takes the reports one by one, and TearDown ends the program. The reports share one
 * output stream, so a test must read them in the order it expects them.
 */
#include "support/XvfbDisplay.h"

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The drag-out fixture on a private X server, dragged by xdotool as a user would.
class DragOutUnderXvfb : public ::testing::Test
{
protected:
    // Declared before the process so that it is destroyed after it: the program needs its display
    // until it ends.
    XvfbDisplay display{800, 400};
    QTemporaryDir folder;
    QString file;
    QProcess fixture;

    void SetUp() override
    {
        if (!display.isRunning())
            GTEST_SKIP() << "Xvfb did not start";
        ASSERT_TRUE(folder.isValid());
        file = folder.filePath(QStringLiteral("Annotated shot.png"));
        QImage picture(1000, 600, QImage::Format_ARGB32);
        picture.fill(Qt::darkBlue);
        ASSERT_TRUE(picture.save(file, "PNG"));
        fixture.setProcessEnvironment(display.environment());
        fixture.start(QStringLiteral(KIVRA_DRAGOUT_FIXTURE), {file});
        ASSERT_TRUE(fixture.waitForStarted(10000));
        ASSERT_EQ(line(), QStringLiteral("ready"));
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped or failed SetUp, when there may be no process to end.
        if (fixture.state() == QProcess::NotRunning)
            return;
        fixture.write("quit\n");
        if (!fixture.waitForFinished(5000))
            fixture.kill();
        fixture.waitForFinished(3000);
    }
    QString line(int ms = 15000)
    {
        QElapsedTimer clock;
        clock.start();
        // One wake-up may bring only part of a line, so the loop waits in slices until a whole
        // line or the time limit; a timeout gives a null string.
        while (!fixture.canReadLine() && clock.elapsed() < ms)
            fixture.waitForReadyRead(500);
        if (!fixture.canReadLine())
            return {};
        return QString::fromUtf8(fixture.readLine()).trimmed();
    }
    // Presses on the handle and moves to the point in steps, then lets go.
    void dragTo(int x, int y)
    {
        QStringList steps{QStringLiteral("mousemove"), QStringLiteral("85"), QStringLiteral("38"),
                          QStringLiteral("mousedown"), QStringLiteral("1"),  QStringLiteral("sleep"),
                          QStringLiteral("0.3")};
        // Multiplying before dividing makes the last step land exactly: for x = 450 the first stop
        // is 85 + 365 / 8 = 130, the eighth 450.
        for (int i = 1; i <= 8; ++i)
            steps << QStringLiteral("mousemove") << QString::number(85 + (x - 85) * i / 8)
                  << QString::number(38 + (y - 38) * i / 8) << QStringLiteral("sleep")
                  << QStringLiteral("0.1");
        steps << QStringLiteral("mouseup") << QStringLiteral("1");
        ASSERT_EQ(display.xdotool(steps), 0);
    }
    static int elapsedOf(const QString& focusLine)
    {
        // Fields count from 0, so this is the number after the two flags.
        return focusLine.section(QLatin1Char(' '), 3, 3).toInt();
    }
};

} // namespace

TEST_F(DragOutUnderXvfb, DropThatCopiesGetsOneFileUrlAndTheOwnerComesBackToClose)
{
    dragTo(450, 80);
    const QString aside = line();
    EXPECT_TRUE(aside.startsWith(QStringLiteral("focus 0 0 "))) << aside.toStdString();
    const QString drop = line();
    EXPECT_EQ(drop, QStringLiteral("drop text/uri-list ") + QUrl::fromLocalFile(file).toString());
    const QString back = line();
    ASSERT_TRUE(back.startsWith(QStringLiteral("focus 1 1 "))) << back.toStdString();
    EXPECT_GE(elapsedOf(back) - elapsedOf(aside), 450);
}

TEST_F(DragOutUnderXvfb, RefusedDropBringsTheOwnerBackWithoutClosing)
{
    dragTo(450, 220);
    EXPECT_TRUE(line().startsWith(QStringLiteral("focus 0 0 ")));
    const QString back = line();
    EXPECT_TRUE(back.startsWith(QStringLiteral("focus 1 0 "))) << back.toStdString();
}
