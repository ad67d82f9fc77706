#include "support/XvfbDisplay.h"

#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// The actions list on a private X server, its rows dragged by xdotool as a
// user would.
class ActionsListDragUnderXvfb : public KivraTest
{
protected:
    XvfbDisplay display{800, 700};
    QProcess fixture;
    int x = 0;
    QList<int> tops;

    void SetUp() override
    {
        KivraTest::SetUp();
        if (!display.isRunning())
            GTEST_SKIP() << "Xvfb did not start";
        fixture.setProcessEnvironment(display.environment());
        fixture.start(QStringLiteral(KIVRA_ACTIONS_LIST_FIXTURE), {});
        ASSERT_TRUE(fixture.waitForStarted(10000));
        const QStringList rows = line().split(QLatin1Char(' '));
        ASSERT_EQ(rows.value(0), QStringLiteral("rows"));
        ASSERT_EQ(rows.size(), 2 + 15);
        x = rows.at(1).toInt();
        for (int index = 2; index < rows.size(); ++index)
            tops << rows.at(index).toInt();
    }
    void TearDown() override
    {
        if (fixture.state() != QProcess::NotRunning) {
            fixture.write("quit\n");
            if (!fixture.waitForFinished(5000))
                fixture.kill();
            fixture.waitForFinished(3000);
        }
        KivraTest::TearDown();
    }
    QString line(int ms = 15000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!fixture.canReadLine() && clock.elapsed() < ms)
            fixture.waitForReadyRead(500);
        if (!fixture.canReadLine())
            return {};
        return QString::fromUtf8(fixture.readLine()).trimmed();
    }
    // Presses in the middle of the row and moves to the point in steps, then lets go.
    void drag(int row, int toY)
    {
        const int fromY = tops.at(row) + 16;
        QStringList steps{QStringLiteral("mousemove"), QString::number(x),  QString::number(fromY),
                          QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"),
                          QStringLiteral("0.3")};
        for (int i = 1; i <= 8; ++i)
            steps << QStringLiteral("mousemove") << QString::number(x)
                  << QString::number(fromY + (toY - fromY) * i / 8) << QStringLiteral("sleep")
                  << QStringLiteral("0.1");
        steps << QStringLiteral("mouseup") << QStringLiteral("1");
        ASSERT_EQ(display.xdotool(steps), 0);
    }
};

} // namespace

TEST_F(ActionsListDragUnderXvfb, DraggingARowMovesItBetweenTheRowsItIsDroppedAt)
{
    // Annotate (row 6) to the upper edge of Record (row 1): first primary.
    drag(6, tops.at(1) + 4);
    EXPECT_EQ(line(), QStringLiteral("order 4 1 2 3 13 5 6 7 8 9 10 11 12"));
    // Record (now row 2) to the lower half of the last row: the very end.
    drag(2, tops.at(14) + 28);
    EXPECT_EQ(line(), QStringLiteral("order 4 2 3 13 5 6 7 8 9 10 11 12 1"));
}
