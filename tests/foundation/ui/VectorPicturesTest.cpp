// SVG pictures drawn through the image reader come out as the icon engine
// draws them: the same pixel size, device pixel ratio and pixels, for square,
// wide and tall pictures, a view box unlike the stated size, and the ratios a
// screen has; a file that cannot be read gives a null pixmap.
#include "foundation/ui/images/VectorPictures.h"

#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Antialiased edges, a gradient and a stroke: what differs first when two
// renderings do.
QByteArray svg(const char* sizeAttributes, const char* viewBox)
{
    // The drawing is laid out on a 20 by 20 grid whatever the view box says, so the view box "0 0
    // 9 21" cuts through the circle, which spans 2.7 to 17.3 across. An empty sizeAttributes
    // leaves the picture with a view box and no stated size.
    return QByteArray("<svg xmlns='http://www.w3.org/2000/svg' ") + sizeAttributes + " viewBox='" + viewBox +
           "'><defs><linearGradient id='g'><stop offset='0' stop-color='#1e293b'/>"
           "<stop offset='1' stop-color='#e8106a' stop-opacity='0.5'/></linearGradient></defs>"
           "<circle cx='10' cy='10' r='7.3' fill='url(#g)'/>"
           "<path d='M2 18 L18 2' stroke='#0a84ff' stroke-width='1.5'/></svg>";
}

// The size is in logical pixels. Both renderings get the same size and ratio, and the icon's
// result is the reference, so no expected pixels are stored here.
void expectAsIcon(const QString& path, const QSize& size, qreal ratio)
{
    SCOPED_TRACE(QStringLiteral("%1 at %2x%3, ratio %4")
                     .arg(path)
                     .arg(size.width())
                     .arg(size.height())
                     .arg(ratio)
                     .toStdString());
    const QPixmap icon = QIcon(path).pixmap(size, ratio);
    const QPixmap drawn = VectorPictures::pixmap(path, size, ratio);
    // A failed ASSERT returns from this helper only, so the caller's loops go on to the next size
    // and ratio.
    ASSERT_FALSE(drawn.isNull());
    EXPECT_EQ(drawn.size(), icon.size());
    EXPECT_EQ(drawn.devicePixelRatio(), icon.devicePixelRatio());
    // QImage equality also compares the pixel format, so both sides are brought to one format
    // first and only the pixels decide.
    EXPECT_EQ(drawn.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              icon.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

} // namespace

TEST(VectorPicturesTest, DrawsAsTheIconEngineDoes)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const struct
    {
        const char* name;
        const char* sizeAttributes;
        const char* viewBox;
    } files[] = {
        {"square", "width='20' height='20'", "0 0 20 20"},
        {"wide", "width='30' height='12'", "0 0 20 8"},
        {"tall", "width='9' height='21'", "0 0 9 21"},
        {"viewbox-only", "", "0 0 20 20"},
        {"stated-unlike-viewbox", "width='16' height='16'", "0 0 20 20"},
    };
    QStringList paths;
    for (const auto& file : files) {
        // The file closes when it goes out of scope at the end of the round, which flushes it to
        // disk before the drawing loops read it.
        QFile out(folder.filePath(QLatin1String(file.name) + QLatin1String(".svg")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(svg(file.sizeAttributes, file.viewBox));
        paths << out.fileName();
    }
    // And the pictures this library bundles.
    for (QDirIterator it(QStringLiteral(":/"), {QStringLiteral("*.svg")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        paths << it.next();
    // Sixteen combinations per picture. A fractional ratio tests rounding: 22 at 1.25 is 27.5
    // pixels, and both renderers must settle on the same whole number.
    for (const QString& path : paths)
        for (const QSize& size : {QSize(22, 22), QSize(12, 12), QSize(40, 24), QSize(128, 128)})
            for (const qreal ratio : {1.0, 1.25, 2.0, 3.0})
                expectAsIcon(path, size, ratio);
}

TEST(VectorPicturesTest, CachedPerSizeAndRatio)
{
    const QString path = QStringLiteral(":/images/micOff.svg");
    ASSERT_TRUE(QFile::exists(path));
    const QPixmap first = VectorPictures::pixmap(path, 22, 2);
    // Pixmaps share a cache key only when they share their data, so equal keys prove that the
    // second call did not draw again.
    EXPECT_EQ(VectorPictures::pixmap(path, 22, 2).cacheKey(), first.cacheKey());
    EXPECT_NE(VectorPictures::pixmap(path, 22, 1).cacheKey(), first.cacheKey());
    EXPECT_EQ(VectorPictures::pixmap(path, 22, 1).size(), QSize(22, 22));
    EXPECT_EQ(first.size(), QSize(44, 44));
}

TEST(VectorPicturesTest, UnreadableFilesGiveNothing)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile broken(folder.filePath(QStringLiteral("broken.svg")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The text stops inside the circle tag, so the file exists but is not well-formed XML.
    broken.write("<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20'><circle");
    // Closing flushes the buffered bytes, so the reader meets the truncated text and not an empty
    // file.
    broken.close();
    EXPECT_TRUE(VectorPictures::pixmap(broken.fileName(), 22, 1).isNull());
    EXPECT_TRUE(VectorPictures::pixmap(folder.filePath(QStringLiteral("missing.svg")), 22, 1).isNull());
    // Here the picture is readable and the empty size alone must give the null pixmap.
    EXPECT_TRUE(VectorPictures::pixmap(QStringLiteral(":/images/micOff.svg"), QSize(0, 0), 1).isNull());
}
