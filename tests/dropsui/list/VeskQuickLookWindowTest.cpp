/*
 * Shows drops of different kinds in one preview window and checks what content it picks, then
 * steers the window with the arrow keys. Image bytes go through DropRows::cache(), while external
 * tools write the GIF and the movie straight to the path from prepareCacheURL(); either way the
 * file has to exist before showDrop(). The first test reuses the same window from kind to kind, so
 * it also covers leaving the previous content. In the second test the window is tied to a table: a
 * key press changes the table's current row and the window shows that row's drop.
 */
#include "dropsui/list/VeskQuickLookWindow.h"
#include "dropsui/list/DropRowFixtures.h"
#include "dropsui/list/VeskDropsTableView.h"

#include <QBuffer>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QMovie>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

// The preview window per kind of drop, and its arrow keys.
class VeskQuickLookWindowTest : public KivraTest
{
protected:
    // A single colour throughout, so any one pixel tells whether this picture is the one shown.
    static QByteArray png(QColor colour)
    {
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    // A small movie made by ffmpeg into the drop's cache file.
    static bool makeMovie(const VSKDropRef& drop)
    {
        // The picture comes from ffmpeg's own colour generator, one second of red at 64x48, so no
        // input file is needed. waitForFinished() also returns false when the program cannot be
        // started, so a missing tool fails the caller's assertion.
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("color=c=red:s=64x48:d=1"), QStringLiteral("-pix_fmt"),
                      QStringLiteral("yuv420p"), drop->prepareCacheURL().toLocalFile()});
        return ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0;
    }
    // A two-frame GIF (ImageMagick).
    static bool makeGif(const QString& path)
    {
        QProcess convert;
        // The two one-colour canvases, red and blue, become the two frames that the test counts.
        convert.start(QStringLiteral("convert"),
                      {QStringLiteral("-size"), QStringLiteral("20x20"), QStringLiteral("xc:red"),
                       QStringLiteral("xc:blue"), QStringLiteral("-delay"), QStringLiteral("10"), path});
        return convert.waitForFinished(30000) && convert.exitCode() == 0;
    }

    VeskQuickLookWindow m_window;
};

TEST_F(VeskQuickLookWindowTest, EachKindShowsItsOwnContent)
{
    VSKDropRef image = DropRows::makeDrop(QStringLiteral("shot.png"));
    DropRows::cache(image, png(Qt::green));
    m_window.showDrop(image);
    EXPECT_EQ(m_window.content(), VeskQuickLookWindow::Content::Image);
    EXPECT_EQ(m_window.title(), QStringLiteral("shot.png"));
    // PNG is lossless, so the colour can be compared exactly, unlike the video frame further down.
    EXPECT_EQ(m_window.contentLabel()->pixmap().toImage().pixelColor(2, 2), QColor(Qt::green));

    VSKDropRef gif = DropRows::makeDrop(QStringLiteral("anim.gif"));
    // The tool writes directly to the drop's cache path, so no DropRows::cache() call is needed.
    ASSERT_TRUE(makeGif(gif->prepareCacheURL().toLocalFile()));
    m_window.showDrop(gif);
    ASSERT_EQ(m_window.content(), VeskQuickLookWindow::Content::Animation);
    // Stops the test here if there is no movie, since the next lines dereference it.
    ASSERT_TRUE(m_window.movie());
    EXPECT_EQ(m_window.movie()->frameCount(), 2);
    EXPECT_EQ(m_window.movie()->state(), QMovie::Running);

    VSKDropRef video = DropRows::makeDrop(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(makeMovie(video));
    // The kind is known as soon as showDrop() returns, but the frame is extracted later. wait()
    // runs the event loop until contentReady arrives, and the label's picture is read only after
    // that.
    QSignalSpy ready(&m_window, &VeskQuickLookWindow::contentReady);
    m_window.showDrop(video);
    EXPECT_EQ(m_window.content(), VeskQuickLookWindow::Content::VideoFrame);
    ASSERT_TRUE(ready.wait(20000));
    const QImage frame = m_window.contentLabel()->pixmap().toImage();
    ASSERT_FALSE(frame.isNull());
    const QColor middle = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    // Video coding shifts colours a little, so the frame needs to be clearly red, not exactly red.
    EXPECT_GT(middle.red(), 200);
    EXPECT_LT(middle.green(), 60);
    // The previous drop's animation is gone.
    EXPECT_FALSE(m_window.movie());

    VSKDropRef bookmark = DropRows::makeDrop(QStringLiteral("Example page"));
    // An address with characters that are special in HTML. The ampersand has to reach the label's
    // text as &amp;, and the check stops before the value <2>, whose written form it leaves open.
    bookmark->setBookmarkURL(QUrl(QStringLiteral("https://example.test/page?a=1&b=<2>")));
    m_window.showDrop(bookmark);
    EXPECT_EQ(m_window.content(), VeskQuickLookWindow::Content::Link);
    EXPECT_TRUE(
        m_window.contentLabel()->text().contains(QStringLiteral("https://example.test/page?a=1&amp;b=")));

    // An image whose file is missing and whose thumbnail is unknown: its name.
    VSKDropRef far = DropRows::makeDrop(QStringLiteral("far.png"));
    m_window.showDrop(far);
    EXPECT_EQ(m_window.content(), VeskQuickLookWindow::Content::File);
    EXPECT_EQ(m_window.contentLabel()->text(), QStringLiteral("far.png"));
}

TEST_F(VeskQuickLookWindowTest, UpAndDownMoveTheListSelectionAndTheWindowFollows)
{
    QStandardItemModel model;
    std::vector<VSKDropRef> drops;
    for (const QString& name :
         {QStringLiteral("one.png"), QStringLiteral("two.png"), QStringLiteral("three.png")}) {
        drops.push_back(DropRows::makeDrop(name));
        // Each drop has its file before its row is added, so the window can show any row as soon
        // as it becomes current.
        DropRows::cache(drops.back(), png(Qt::gray));
        DropRows::appendDrop(model, drops.back());
    }
    VeskDropsTableView table;
    table.setModel(&model);
    // showSelectedDrop() starts from the table's current row, so that row is chosen first.
    table.setCurrentIndex(model.index(0, 0));
    m_window.setListView(&table);
    m_window.showSelectedDrop();
    EXPECT_EQ(m_window.drop(), drops[0]);

    // Created after the first drop is shown, so it counts just the moves that the keys ask for.
    QSignalSpy moves(&m_window, &VeskQuickLookWindow::selectionMoveRequested);
    // The key goes to the window, not to the table, yet it is the table's current row that moves;
    // both are checked without waiting, so the move has to be done when the key press returns.
    QTest::keyClick(&m_window, Qt::Key_Down);
    EXPECT_EQ(table.currentIndex().row(), 1);
    EXPECT_EQ(m_window.drop(), drops[1]);
    QTest::keyClick(&m_window, Qt::Key_Down);
    QTest::keyClick(&m_window, Qt::Key_Up);
    // From row 1 down to 2 and back up to 1, so drop and title are those of "two.png" again.
    EXPECT_EQ(table.currentIndex().row(), 1);
    EXPECT_EQ(m_window.title(), QStringLiteral("two.png"));
    EXPECT_EQ(moves.count(), 3);
    // The signal's argument is the direction; the third move was the Up key, hence -1.
    EXPECT_EQ(moves.at(2).at(0).toInt(), -1);
    // Other keys leave the list alone.
    QTest::keyClick(&m_window, Qt::Key_Right);
    EXPECT_EQ(table.currentIndex().row(), 1);
}
