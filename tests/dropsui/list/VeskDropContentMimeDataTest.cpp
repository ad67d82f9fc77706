/*
 * Checks the clipboard content from outside the process, by letting xclip paste what this process
 * offers. The test body runs in two passes: the plain run starts a virtual display and launches
 * the same test again with a marker set, and the marked run does the copying and pasting. A small
 * picture must arrive both as its address and as its bytes, while a file above the size limit must
 * arrive by address alone.
 */
#include "dropsui/list/VeskDropContentMimeData.h"

#include "support/XvfbDisplay.h"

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

// The file is closed when the function returns, so its bytes are on disk before another process is
// asked to read them. The path comes back even if the open failed.
QString writeFile(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// A file of the size without writing its bytes (sparse on disk).
QString sparseFile(const QTemporaryDir& folder, const QString& name, qint64 size)
{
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
    // Waiting must keep the event loop turning, because xclip's request is answered by this very
    // process. A blocking wait would leave both sides waiting for each other until the timeout.
    if (!QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 15000)) {
        xclip.kill();
        xclip.waitForFinished(2000);
        return {};
    }
    return xclip.readAllStandardOutput();
}

} // namespace

// On a real X server another program pastes: the address and the bytes arrive
// through the X selection, served by this process on request.
TEST(VeskDropContentMimeDataTest, AnotherProgramPastesFromTheRealClipboard)
{
    static const char* const Marker = "KIVRA_DROP_CONTENT_ON_X";
    if (qEnvironmentVariableIsSet(Marker)) {
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString png = writeFile(folder, QStringLiteral("pasted.png"), PngBytes);
        const QString big =
            sparseFile(folder, QStringLiteral("big.mp4"), VeskDropContentMimeData::MaxServedBytes * 4);
        const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

        auto* small = VeskDropContentMimeData::forFile(QUrl::fromLocalFile(png));
        ASSERT_NE(small, nullptr);
        // The clipboard takes ownership here, so the pointer must not be used once other content
        // replaces it.
        QGuiApplication::clipboard()->setMimeData(small);
        ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::clipboard()->ownsClipboard(); }, 10000));
        const QByteArray targets = xclipOutput(env, QStringLiteral("TARGETS"));
        EXPECT_TRUE(targets.contains("image/png")) << targets.constData();
        EXPECT_TRUE(targets.contains("text/uri-list")) << targets.constData();
        EXPECT_EQ(xclipOutput(env, QStringLiteral("image/png")), PngBytes);
        EXPECT_EQ(xclipOutput(env, QStringLiteral("text/uri-list")).trimmed(),
                  QUrl::fromLocalFile(png).toEncoded());

        auto* large = VeskDropContentMimeData::forFile(QUrl::fromLocalFile(big));
        ASSERT_NE(large, nullptr);
        QGuiApplication::clipboard()->setMimeData(large);
        // Ownership alone proves nothing this time, since the first copy already made this process
        // the owner. Comparing the pointer shows that the new content is in place.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return QGuiApplication::clipboard()->ownsClipboard() &&
                       QGuiApplication::clipboard()->mimeData() == large;
            },
            10000));
        const QByteArray largeTargets = xclipOutput(env, QStringLiteral("TARGETS"));
        EXPECT_FALSE(largeTargets.contains("video/mp4")) << largeTargets.constData();
        EXPECT_EQ(xclipOutput(env, QStringLiteral("text/uri-list")).trimmed(),
                  QUrl::fromLocalFile(big).toEncoded());
        return;
    }
    XvfbDisplay display;
    ASSERT_TRUE(display.isRunning());
    // Starts as a failure, so a run that sets no exit code cannot pass.
    int exitCode = -1;
    const QByteArray output = display.runTestsHere(
        Marker, QStringLiteral("VeskDropContentMimeDataTest.AnotherProgramPastesFromTheRealClipboard"),
        &exitCode);
    EXPECT_EQ(exitCode, 0) << output.constData();
}
