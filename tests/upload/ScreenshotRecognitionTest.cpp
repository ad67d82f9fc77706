/*
 * Writes a set of small files that differ in name, content and extended attribute, and checks
 * which of them UploadURLChecks::isScreenshot accepts. A table covers the regular files: each row
 * is written, marked if it asks for that, and judged straight away. The files stay on disk because
 * the later checks build on them: a link points at the marked capture, and the first row's file
 * loses its read permission at the end.
 */
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "upload/UploadURLChecks.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QUrl>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Encodes a picture in memory, so the bytes are a real image of the given format whatever name the
// file gets later. The fill matters because a new QImage starts with undefined pixels.
QByteArray imageBytes(const char* format)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace

using ScreenshotRecognitionTest = KivraTest;

TEST_F(ScreenshotRecognitionTest, AScreenshotIsAMarkedFileOrAnImageNamedLikeOne)
{
    const QString dir = QDir::homePath() + "/shots";
    const QByteArray png = imageBytes("PNG");
    const QByteArray jpeg = imageBytes("JPEG");
    struct Case
    {
        QString name;
        QByteArray content;
        bool marked;
        bool screenshot;
    };
    // Rows differ from each other in one respect where possible. "Screenshot fake.png" has the
    // name but no image in it and "photo.png" has the image but not the name, so both are refused;
    // "notes.txt" has neither, yet its mark makes it a screenshot.
    const QList<Case> cases{
        {"Screenshot from 2026-12-16 10-11-12.png", png, false, true}, // one desktop's tool
        {"Screenshot_20261216_101112.png", png, false, true},          // another's
        {"screenshot.PNG", png, false, true},                          // case does not matter
        {"Screen Shot 2026-12-16 at 10.11.12.jpg", jpeg, false, true},
        {"capture.png", png, true, true},                         // marked by the capture tool
        {"notes.txt", "text", true, true},                        // the mark alone decides
        {"Bildschirmfoto vom 2026-12-16.png", png, false, false}, // localised names are not known
        {"photo.png", png, false, false},
        {"Screenshot fake.png", "not an image at all", false, false},
        {"Screenshot empty.png", "", false, false},
        {"My Screenshot.png", png, false, false}, // the name must begin so
    };
    for (const Case& c : cases) {
        const QString path = dir + '/' + c.name;
        TestFiles::write(path, c.content);
        // The value is the single byte "1" without a terminator, and flags of 0 create or replace
        // the attribute. A file system that refuses the attribute ends the test here instead of
        // failing the marked rows below.
        if (c.marked) {
            ASSERT_EQ(::setxattr(QFile::encodeName(path).constData(), UploadURLChecks::ScreenCaptureAttribute,
                                 "1", 1, 0),
                      0);
        }
        EXPECT_EQ(UploadURLChecks::isScreenshot(QUrl::fromLocalFile(path)), c.screenshot)
            << c.name.toStdString();
    }

    // Not regular files: a link to a screenshot, a folder, a pipe (never
    // waited on), nothing at all, an address that is not a file.
    ASSERT_TRUE(QFile::link(dir + "/capture.png", dir + "/Screenshot link.png"));
    ASSERT_TRUE(QDir().mkpath(dir + "/Screenshot folder.png"));
    // Nothing ever opens the other end of this pipe, so a check that opened it for reading in the
    // ordinary way would block and hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/Screenshot pipe.png").constData(), 0600), 0);
    for (const char* name :
         {"Screenshot link.png", "Screenshot folder.png", "Screenshot pipe.png", "gone.png"})
        EXPECT_FALSE(UploadURLChecks::isScreenshot(QUrl::fromLocalFile(dir + '/' + name))) << name;
    EXPECT_FALSE(UploadURLChecks::isScreenshot(QUrl("https://kivra.example/Screenshot.png")));

    if (::geteuid() != 0) { // root reads everything
        // This is the file of the first row, which was accepted above. Only its permissions
        // change, so a refusal now comes from the content being unreadable, not from the name.
        const QString locked = dir + "/Screenshot from 2026-12-16 10-11-12.png";
        QFile::setPermissions(locked, QFileDevice::WriteOwner);
        EXPECT_FALSE(UploadURLChecks::isScreenshot(QUrl::fromLocalFile(locked)));
    }
}
