/*
 * Checks what a copied file puts on the clipboard: its address for any existing file, and its
 * bytes under the file's own content type as long as the size stays within a limit. The first two
 * tests drive the mime object inside this process and use its count of content reads to show that
 * bytes are read late or not at all. The third test starts itself again as a child on a virtual X
 * display, where xclip plays the pasting program and the child has to keep its event loop running
 * to answer it.
 */
#include "DropContentMimeData.h"

#include "XvfbDisplay.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

const QByteArray PngBytes = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==");

QString writeFile(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes)
{
    // The QFile closes when it goes out of scope, so the bytes are on disk by the time the caller
    // uses the path. The path is good only while the QTemporaryDir lives, because its destructor
    // deletes the folder.
    const QString path = folder.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// A file of the size without writing its bytes (sparse on disk).
QString sparseFile(const QTemporaryDir& folder, const QString& name, qint64 size)
{
    // The content reads back as zeros, so the video/mp4 type that the tests expect for such a file
    // has to come from its name.
    const QString path = folder.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.resize(size);
    return path;
}

// Runs xclip against the clipboard while this process keeps serving it.
QByteArray xclipOutput(const QProcessEnvironment& env, const QString& target)
{
    QProcess xclip;
    xclip.setProcessEnvironment(env);
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                          QStringLiteral("clipboard"), QStringLiteral("-t"), target});
    // qWaitFor() runs the event loop between checks, and that is what lets this process answer
    // xclip's requests for the selection. A blocking waitForFinished() here would leave each
    // process waiting for the other. A program that could not be started also ends up as
    // NotRunning, and gives empty output.
    if (!QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 15000)) {
        xclip.kill();
        xclip.waitForFinished(2000);
        return {};
    }
    return xclip.readAllStandardOutput();
}

} // namespace

TEST(DropContentMimeDataTest, OffersTheAddressAndServesBytesOnlyWhenAsked)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString png = writeFile(folder, QStringLiteral("shot one.png"), PngBytes);

    // Allocated with new because setMimeData() hands ownership to the clipboard. The pointer is
    // kept for reading the counter, and is good until the clipboard is cleared or given other
    // data.
    auto* mime = new DropContentMimeData(png);
    EXPECT_EQ(mime->contentType(), QStringLiteral("image/png"));
    EXPECT_EQ(mime->urls(), QList<QUrl>{QUrl::fromLocalFile(png)});
    EXPECT_TRUE(mime->formats().contains(QStringLiteral("text/uri-list")));
    EXPECT_TRUE(mime->formats().contains(QStringLiteral("image/png")));
    // This format is a line with the verb, then the encoded address. The space in "shot one.png"
    // makes the encoding visible: it has to arrive as %20.
    EXPECT_EQ(mime->data(DropContentMimeData::CopiedFilesType),
              QByteArray("copy\n") + QUrl::fromLocalFile(png).toEncoded());
    EXPECT_EQ(mime->contentReads(), 0) << "nothing is read when the copy is made";

    QGuiApplication::clipboard()->setMimeData(mime);
    const QMimeData* onClipboard = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(onClipboard, nullptr);
    EXPECT_EQ(onClipboard->data(QStringLiteral("image/png")), PngBytes);
    EXPECT_EQ(mime->contentReads(), 1);
    // The clipboard gives up the mime object here, so mime must not be used after this line.
    QGuiApplication::clipboard()->clear();
}

TEST(DropContentMimeDataTest, ALargeFileIsOfferedByItsAddressAlone)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // One file is a byte over the limit and the other exactly at it, which pins the comparison
    // down: MaxServedBytes itself is still served, MaxServedBytes + 1 is not.
    const QString big =
        sparseFile(folder, QStringLiteral("long recording.mp4"), DropContentMimeData::MaxServedBytes + 1);
    const QString edge = sparseFile(folder, QStringLiteral("edge.mp4"), DropContentMimeData::MaxServedBytes);

    DropContentMimeData large(big);
    EXPECT_TRUE(large.contentType().isEmpty());
    EXPECT_FALSE(large.hasFormat(QStringLiteral("video/mp4")));
    // A caller may ask for the data without looking at the formats first, so data() has to refuse
    // by itself.
    EXPECT_TRUE(large.data(QStringLiteral("video/mp4")).isEmpty());
    EXPECT_EQ(large.contentReads(), 0);
    EXPECT_EQ(large.urls(), QList<QUrl>{QUrl::fromLocalFile(big)});

    DropContentMimeData atLimit(edge);
    EXPECT_EQ(atLimit.contentType(), QStringLiteral("video/mp4"));

    // A file that grew past the limit after the copy is not read either.
    QFile grow(edge);
    ASSERT_TRUE(grow.open(QIODevice::ReadWrite));
    // atLimit was built while the file was exactly at the limit. The empty answer below shows that
    // the size is looked at again when the data is requested, and the zero count shows that this
    // happens before any read.
    grow.resize(DropContentMimeData::MaxServedBytes + 10);
    grow.close();
    EXPECT_TRUE(atLimit.data(QStringLiteral("video/mp4")).isEmpty());
    EXPECT_EQ(atLimit.contentReads(), 0);

    // Nothing to offer for a missing file or a folder.
    for (const QString& path : {folder.filePath(QStringLiteral("gone.png")), folder.path(), QString()}) {
        DropContentMimeData none(path);
        EXPECT_TRUE(none.filePath().isEmpty()) << path.toStdString();
        EXPECT_TRUE(none.formats().isEmpty()) << path.toStdString();
    }
}

// On a real X server another program pastes: the address and the bytes arrive
// through the X selection, served by this process on request.
TEST(DropContentMimeDataTest, AnotherProgramPastesFromTheRealClipboard)
{
    // The test has two roles. Without this variable it starts a display and runs itself in a child
    // with the variable set; with it, it is that child and does the pasting.
    static const char* const Marker = "KIVRA_DROP_CONTENT_ON_X";
    if (qEnvironmentVariableIsSet(Marker)) {
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString png = writeFile(folder, QStringLiteral("pasted.png"), PngBytes);
        const QString big =
            sparseFile(folder, QStringLiteral("big.mp4"), DropContentMimeData::MaxServedBytes * 4);
        const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

        auto* small = new DropContentMimeData(png);
        QGuiApplication::clipboard()->setMimeData(small);
        // xclip asks whichever program owns the selection, so it must not be started before this
        // process has become the owner.
        ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::clipboard()->ownsClipboard(); }, 5000));
        // TARGETS is the X convention by which an owner lists the formats it offers, so this is
        // the offer as another program sees it.
        const QByteArray targets = xclipOutput(env, QStringLiteral("TARGETS"));
        EXPECT_TRUE(targets.contains("image/png")) << targets.constData();
        EXPECT_TRUE(targets.contains("text/uri-list")) << targets.constData();
        EXPECT_EQ(xclipOutput(env, QStringLiteral("image/png")), PngBytes);
        // Lines of a uri-list end in a line break, which is trimmed off before comparing with the
        // bare address.
        EXPECT_EQ(xclipOutput(env, QStringLiteral("text/uri-list")).trimmed(),
                  QUrl::fromLocalFile(png).toEncoded());

        auto* large = new DropContentMimeData(big);
        QGuiApplication::clipboard()->setMimeData(large);
        // This process already owns the clipboard through the small file, so ownsClipboard() could
        // not tell when the new offer is in place. A short wait with the event loop running is
        // used instead.
        QTest::qWait(100);
        const QByteArray largeTargets = xclipOutput(env, QStringLiteral("TARGETS"));
        EXPECT_FALSE(largeTargets.contains("video/mp4")) << largeTargets.constData();
        EXPECT_EQ(xclipOutput(env, QStringLiteral("text/uri-list")).trimmed(),
                  QUrl::fromLocalFile(big).toEncoded());
        EXPECT_EQ(large->contentReads(), 0);
        // Ends the child's part; going on would start another display and another child.
        return;
    }
    XvfbDisplay display;
    ASSERT_TRUE(display.isRunning());
    // Starts at -1 so that a child that was not run cannot be taken for one that succeeded.
    int exitCode = -1;
    const QByteArray output = display.runTestsHere(
        Marker, QStringLiteral("DropContentMimeDataTest.AnotherProgramPastesFromTheRealClipboard"),
        &exitCode);
    EXPECT_EQ(exitCode, 0) << output.constData();
}
