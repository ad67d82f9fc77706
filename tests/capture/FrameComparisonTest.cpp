// How alike two strips look, and how far content moved between two grabs,
// on strips of text, code and pictures drawn here.

#include "capture/FrameMovement.h"
#include "capture/ImageSimilarity.h"
#include "capture/ImageSimilarityJob.h"
#include "platform/JobCallback.h"
#include "platform/NotificationCenter.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// Words of random letters, seeded: every line of the page reads differently.
QString words(QRandomGenerator& random, int count)
{
    // Each word is followed by a space, so the text also ends in one.
    QString text;
    for (int w = 0; w < count; ++w) {
        // bounded(8) gives 0 to 7, so a word has 2 to 9 letters.
        const int length = 2 + random.bounded(8);
        for (int i = 0; i < length; ++i)
            text += QChar('a' + random.bounded(26));
        text += ' ';
    }
    return text;
}

// A page 900 px wide: prose, then code, then a picture.
QImage page()
{
    // The fixed seed repeats the same letters, indents and tile colours on every call, so the
    // tests below cut their strips from the same page.
    QRandomGenerator random(7);
    QImage image(900, 1800, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font = painter.font();
    font.setPixelSize(15);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // Baselines run from 24 to 24 + 29 * 20 = 604, so the prose ends above the dark block at 620.
    for (int line = 0; line < 30; ++line)
        painter.drawText(20, 24 + line * 20, words(random, 12));
    painter.fillRect(0, 620, 900, 560, QColor(40, 42, 54));
    painter.setPen(QColor(230, 230, 200));
    font.setFamily("monospace");
    painter.setFont(font);
    // Baselines run from 644 to 644 + 26 * 20 = 1164, inside the block, which ends at 1180. Each
    // line is indented by 0, 4, 8 or 12 spaces.
    for (int line = 0; line < 27; ++line)
        painter.drawText(30, 644 + line * 20,
                         QString(random.bounded(4) * 4, ' ') + "if (" + words(random, 2) + ") { " +
                             words(random, 3) + "}");
    // The hue depends on x + y alone and so repeats along diagonals; the random saturation, 120 to
    // 219, is what tells one row of tiles from the next.
    for (int y = 1200; y < 1800; y += 10)
        for (int x = 0; x < 900; x += 10)
            painter.fillRect(x, y, 10, 10, QColor::fromHsv((x + y) % 360, 120 + random.bounded(100), 200));
    return image;
}

// Encodes and decodes in memory: the size stays, while the pixels take on the losses of that
// quality.
QImage jpegAgain(const QImage& image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", quality);
    return QImage::fromData(bytes, "JPG");
}

// The image comes by value and QImage copies on write, so painting here leaves the caller's strip
// as it was.
QImage withCaret(QImage image, int x, int y)
{
    QPainter painter(&image);
    painter.fillRect(x, y, 2, 18, Qt::black);
    return image;
}

} // namespace

// The same strip must score at least 97 after recompression or with a caret added, and the strip
// below it must stay under 92, the lowest threshold listed in ThresholdFollowsTheArea.
TEST(ImageSimilarityTest, OurOwnStripsAreToldApart)
{
    const QImage source = page();
    // Strips as the capture takes them: a fifth of a 300 px selection.
    for (const int top : {100, 300, 700, 900, 1300, 1500}) {
        // Tops 100 and 300 lie in the prose, 700 and 900 in the code, 1300 and 1500 in the
        // picture.
        const QImage strip = source.copy(0, top, 900, 60);
        // It starts where the first strip ends, so the two share no row.
        const QImage next = source.copy(0, top + 60, 900, 60);
        EXPECT_GE(ImageSimilarity::similarity(strip, strip), 99.99f);
        EXPECT_GE(ImageSimilarity::similarity(jpegAgain(strip, 92), strip), 97.0f) << top;
        EXPECT_GE(ImageSimilarity::similarity(jpegAgain(strip, 70), strip), 97.0f) << top;
        // The caret covers 2 x 18 = 36 of the strip's 54000 pixels.
        EXPECT_GE(ImageSimilarity::similarity(withCaret(strip, 300, 20), strip), 97.0f) << top;
        EXPECT_LT(ImageSimilarity::similarity(next, strip), 92.0f) << top;
    }
    // A null image scores exactly 0, so a frame that could not be read never passes for an alike
    // one.
    EXPECT_EQ(ImageSimilarity::similarity(QImage(), source), 0.0f);
}

TEST(ImageSimilarityTest, ATallNarrowStripIsAveragedOverAllItsRows)
{
    // 2 x 70000: each of the 256 rows of the small copy gathers 273 source
    // rows, the 96 columns take the 2 there are. Black above, white below,
    // against an even grey: the small copies differ by 0.5 everywhere, the
    // first has a contrast of 0.5, so 1 - 0.5 / (4 x 0.5) = 75 %.
    QImage halves(2, 70000, QImage::Format_RGB32);
    halves.fill(Qt::white);
    // The painter is a temporary that ends with this statement, so nothing is painting on the
    // image when it is compared. Row 35000 is the exact middle: 128 of the 256 small rows are
    // black.
    QPainter(&halves).fillRect(0, 0, 2, 35000, Qt::black);
    QImage grey(2, 70000, QImage::Format_RGB32);
    // 128 / 255 is 0.502 away from black and 0.498 away from white, 0.5 on average.
    grey.fill(QColor(128, 128, 128));
    EXPECT_NEAR(ImageSimilarity::similarity(halves, grey), 75.0f, 1e-3f);
    // The grey has no contrast of its own, so the result holds in this order only if the contrast
    // of the second image counts too.
    EXPECT_NEAR(ImageSimilarity::similarity(grey, halves), 75.0f, 1e-3f);
    // The same picture as 8-bit grey reads the same.
    EXPECT_EQ(ImageSimilarity::similarity(halves.convertToFormat(QImage::Format_Grayscale8), grey),
              ImageSimilarity::similarity(halves, grey));
}

TEST(ImageSimilarityTest, ThresholdFollowsTheArea)
{
    // The larger the area in pixels, the lower the score that is enough: 97 at 500 x 400 = 200000,
    // down to 92 at 3000 x 2000 = 6000000.
    const QList<std::pair<double, float>> cases = {{1000.0 * 1000, 96}, {500.0 * 400, 97},
                                                   {1500.0 * 1000, 95}, {3000.0 * 2000, 92},
                                                   {250000, 97},        {750000, 96}};
    for (const auto& [area, threshold] : cases)
        EXPECT_EQ(ImageSimilarity::threshold(area), threshold) << area;
}

class ImageSimilarityJobTest : public KivraTest
{
};

// Whether the bottom was reached is told by the notification alone: a run on differing frames
// succeeds too, but posts nothing.
TEST_F(ImageSimilarityJobTest, AlikeFramesPostTheBottomAndOthersDoNot)
{
    EXPECT_EQ(ImageSimilarityJob::logLine(97.5312f, 12, 96),
              "Similarity: 97.53 for index 12. Threshold: 96.0. Stopping: true");
    // A score equal to the threshold already stops. Whole numbers keep one decimal, as in 96.0.
    EXPECT_EQ(ImageSimilarityJob::logLine(96.0f, 3, 96),
              "Similarity: 96.0 for index 3. Threshold: 96.0. Stopping: true");

    const QString folder = TestEnvironment::root() + "/similar";
    QDir().mkpath(folder);
    const QImage source = page();
    source.copy(0, 100, 900, 60).save(folder + "/1.png");
    // The same rows as 1.png, as when the page could not scroll any further; 3.png below starts 60
    // rows lower.
    source.copy(0, 100, 900, 60).save(folder + "/2.png");
    source.copy(0, 160, 900, 60).save(folder + "/3.png");
    QList<ImageSimilarityPayloadPtr> posted;
    // Declared after the list that the observer fills by reference, so it is destroyed before that
    // list.
    QObject context;
    NotificationCenter::defaultCenter().addObserver(
        "scrollingScreenshotReachedBottom",
        [&](const Notification& n) { posted.append(n.object.value<ImageSimilarityPayloadPtr>()); }, &context);
    auto run = [&](int index, const QString& image, const QString& previous) {
        auto job = ImageSimilarityJob::create({{"imageIndex", index},
                                               {"image", QUrl::fromLocalFile(folder + image)},
                                               {"previousImage", QUrl::fromLocalFile(folder + previous)}});
        std::optional<JobResult> result;
        // The callback writes to a local variable, so the job has to answer before onRun returns;
        // no answer counts as a failed run.
        job->onRun(JobCallback([&](const JobResult& r) { result = r; }));
        return result && result->isSuccess();
    };
    EXPECT_TRUE(run(2, "/2.png", "/1.png"));
    EXPECT_TRUE(run(3, "/3.png", "/2.png"));
    EXPECT_FALSE(run(4, "/4.png", "/3.png")); // a missing frame fails the run
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted.at(0)->imageIndex, 2);
    // 900 x 60 = 54000 pixels is a small area, for which the threshold is 97.
    EXPECT_EQ(posted.at(0)->threshold, 97.0f);
    EXPECT_GE(posted.at(0)->similarity, 99.9f);
    // Without previousImage no job is made.
    EXPECT_FALSE(ImageSimilarityJob::create({{"imageIndex", 2}, {"image", QUrl::fromLocalFile(folder)}}));
}

TEST(FrameMovementTest, MeasuresTheShiftBetweenTwoGrabs)
{
    const QImage source = page();
    // Page rows 200 to 439; a newer grab that starts at row 237 has therefore moved by 37.
    const QImage older = source.copy(0, 200, 900, 240);
    struct Case
    {
        const char* what;
        QImage newer;
        int expected;
        std::optional<int> moved;
    };
    // The first number is only the caller's guess: expecting 60 must still find 37, and expecting
    // 0 must find 100. No value comes back when the grabs share no rows or differ in height, even
    // if the guess is right.
    const QList<Case> cases = {
        {"still", older, 0, 0},
        {"37 px", source.copy(0, 237, 900, 240), 37, 37},
        {"37 px, expecting 60", source.copy(0, 237, 900, 240), 60, 37},
        {"one row", source.copy(0, 201, 900, 240), 0, 1},
        {"a blinking caret", withCaret(source.copy(0, 260, 900, 240), 400, 100), 60, 60},
        {"code", source.copy(0, 300, 900, 240), 0, 100},
        {"another page", source.copy(0, 1300, 900, 240), 60, std::nullopt},
        {"another size", source.copy(0, 237, 900, 200), 37, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameMovement::measure(older, c.newer, c.expected, 180), c.moved) << c.what;
}

TEST(FrameMovementTest, OnePixelTellsRowsApart)
{
    // Rows alike but for one pixel that holds the row's number: only that
    // pixel shows the 37 rows the content moved. Its alpha never counts.
    struct Case
    {
        const char* what;
        int width;
        int column;
    };
    // The last column is width - 1. A comparison that took pixels in pairs would miss it in rows
    // of 901, 1 or 3 pixels.
    const QList<Case> cases = {{"the first pixel", 900, 0},          {"the second pixel", 900, 1},
                               {"a pixel in the middle", 900, 455},  {"the last pixel", 900, 899},
                               {"the last of an odd row", 901, 900}, {"a row of one pixel", 1, 0},
                               {"a row of three pixels", 3, 2}};
    for (const Case& c : cases) {
        QImage page(c.width, 300, QImage::Format_ARGB32);
        page.fill(QColor(200, 210, 220));
        // Red holds the low byte of the row number and green the rest: row 299 becomes red 43,
        // green 1. One byte alone would repeat after 256 rows.
        for (int y = 0; y < page.height(); ++y)
            page.setPixel(c.column, y, qRgb(y & 0xff, y >> 8, 7));
        const QImage older = page.copy(0, 0, c.width, 240);
        QImage newer = page.copy(0, 37, c.width, 240);
        // Each row gets another alpha, such as 20 * 13 % 256 = 4 for row 20, while the older frame
        // is opaque; if alpha counted, hardly any row would match.
        for (int y = 0; y < newer.height(); ++y)
            newer.setPixel(c.column, y,
                           (newer.pixel(c.column, y) & 0x00ffffffu) | (quint32(y * 13 % 256) << 24));
        EXPECT_EQ(FrameMovement::measure(older, newer), 37) << c.what;
        // A wrong guess of 5 must not turn a still frame into a moved one.
        EXPECT_EQ(FrameMovement::measure(older, older, 5), 0) << c.what;
    }
}
