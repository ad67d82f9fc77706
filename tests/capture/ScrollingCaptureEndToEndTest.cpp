// Scrolling captures of real windows on a private X server: the fixture
// program scrolls a tall numbered picture by the wheel notches XTEST sends,
// our capture tool grabs, ffmpeg stitches, and the image goes up to the local
// service as a screenshot drop whose link lands on the clipboard.

#include "capture/CaptureToolSupport.h"
#include "capture/ScrollCaptureManager.h"
#include "capture/VeskScreenshotController.h"
#include "support/ScrollFixturePicture.h"

#include "dropsui/list/DropsListControllerFixture.h"
#include "upload/UploadPipelineFixture.h"

#include "support/EndWithTest.h"
#include "support/XvfbDisplay.h"

#include <QProcess>
#include <QTest>

namespace {

const QString kFixture = QStringLiteral(KIVRA_BINARY_DIR "/tests/kivra-test-scroll-fixture");

// The fixture window and the selection inside it.
const QRect kWindow(60, 40, 360, 420);
const QRectF kSelection(60, 90, 360, 300); // 50 rows below the window's top
constexpr int kPicture = 1000;
// At the end the selection shows the picture down to this row.
constexpr int kLastRow =
    kPicture - (kWindow.y() + kWindow.height() - int(kSelection.y() + kSelection.height()));

// The drops list the application makes at launch is there, as it is the one
// that copies a new drop's link to the clipboard.
class ScrollingCaptureEndToEndTest : public ListControllerFixture<UploadPipelineFixture>
{
protected:
    void SetUp() override
    {
        ListControllerFixture<UploadPipelineFixture>::SetUp();
        ASSERT_TRUE(display.isRunning()) << "Xvfb did not start";
        ASSERT_TRUE(QFile::exists(kFixture)) << "build kivra-test-scroll-fixture";
        qputenv("DISPLAY", display.name());
        useBuiltCaptureTool(*ScrollCaptureKivraFeature::shared().screenshotTool(), display.environment());
        VeskPreferences::setUploadFullResolutionImages(true);
        VeskPreferences::setShouldNameDropsUsingWindowTitles(true);
        controller = std::make_unique<VeskScreenshotController>();
        showList(VeskDropsListTypeDrops);
        // Each notch goes through the X server as before, and the window has
        // taken it before the frame's delay starts, however busy the machine:
        // the delay then times the window's own move (its glide), not the
        // time the window took to get the event.
        ScrollCaptureManager::shared().hooks().postNotches = [this](int notches) {
            m_notchesSent += notches;
            return ScrollManagerWheel().postScrollWheelNotches(notches) &&
                   QTest::qWaitFor([&] { return notchesTaken() >= m_notchesSent; }, 20000);
        };
    }

    void TearDown() override
    {
        if (fixture.state() != QProcess::NotRunning)
            stopFixture();
        EXPECT_TRUE(
            QTest::qWaitFor([] { return !VeskUploadController::sharedController().isUploading(); }, 30000));
        controller.reset();
        ScrollCaptureManager::shared().hooks() = {};
        ListControllerFixture<UploadPipelineFixture>::TearDown();
    }

    void startFixture(int perNotch, int animationMs)
    {
        fixture.setProcessEnvironment(display.environment());
        fixture.start(kFixture,
                      {QString::number(kWindow.x()), QString::number(kWindow.y()),
                       QString::number(kWindow.width()), QString::number(kWindow.height()),
                       QString::number(kPicture), QString::number(perNotch), QString::number(animationMs)});
        endWithTest(fixture);
        ASSERT_TRUE(fixture.waitForStarted(20000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return output().contains("ready"); }, 20000))
            << "the fixture did not show";
    }

    void stopFixture()
    {
        fixture.terminate();
        fixture.waitForFinished(10000);
        m_output.clear();
        m_notchesSent = 0;
    }

    QByteArray output()
    {
        m_output += fixture.readAllStandardOutput();
        return m_output;
    }

    // The number after the last line of the window's that begins with the word.
    int lastReported(const QByteArray& word)
    {
        const QList<QByteArray> lines = output().split('\n');
        for (auto line = lines.crbegin(); line != lines.crend(); ++line)
            if (line->startsWith(word + ' '))
                return line->mid(word.size() + 1).toInt();
        return 0;
    }
    // The window's scroll offset as it last reported it.
    int offset() { return lastReported("offset"); }
    int notchesTaken() { return lastReported("notches"); }
    // Every notch sent has been taken and its move has ended.
    bool settled()
    {
        const QByteArray text = output().trimmed();
        return notchesTaken() >= m_notchesSent && text.mid(text.lastIndexOf('\n') + 1).startsWith("settled ");
    }

    static QImage pictureRows(int from, int to)
    {
        return scrollFixturePicture(kWindow.width(), kPicture).copy(0, from, kWindow.width(), to - from);
    }

    // Runs one capture; `stopAfterFrames` > 0 presses Done then. Answers the
    // result file's image (null when the capture failed).
    QImage capture(int stopAfterFrames)
    {
        ScrollCaptureManager& manager = ScrollCaptureManager::shared();
        std::optional<QUrl> file;
        std::optional<ScrollingCaptureError> error;
        bool ended = false;
        manager.captureWithSelectionView(
            nullptr, kSelection, [] {},
            [&](const std::optional<QString>& name, const std::optional<QUrl>& f,
                const std::optional<ScrollingCaptureError>& e) {
                ended = true;
                file = f;
                error = e;
                controller->scrollingCaptureEnded(name, f, e);
            });
        if (stopAfterFrames > 0) {
            // Done once the window stands still between two notches, so that
            // the bottom strip shows where the window stays.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return (manager.currentIndex() >= stopAfterFrames && settled()) || ended; }, 60000));
            manager.actionPanel() ? manager.actionPanel()->doneClicked() : void();
        }
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return ended && manager.status() == ScrollingScreenshotStatus::idle; }, 60000));
        EXPECT_FALSE(error) << (error ? error->description.toStdString() : std::string());
        return file ? QImage(file->toLocalFile()).convertToFormat(QImage::Format_RGB32) : QImage();
    }

    // The uploaded drop: a screenshot, its bytes the image's, its link on the clipboard.
    void expectUploaded(int index, const QImage& image)
    {
        const VeskUploadRef upload = waitForEnd(index, 60000);
        ASSERT_TRUE(upload);
        ASSERT_EQ(upload->state(), VeskUpload::StateCompleted);
        EXPECT_TRUE(upload->filename().startsWith("Scroll Fixture ")) << upload->filename().toStdString();
        EXPECT_EQ(storedDrop(upload->drop()->slug()).value("action_type").toString(), "sc");
        EXPECT_EQ(
            QImage::fromData(storedBytesOf(upload->drop()->slug())).convertToFormat(QImage::Format_RGB32),
            image);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return Pasteboard::general()->text() == upload->drop()->shareURL().toString(); }, 20000));
    }

    void runBoth(int perNotch, int animationMs)
    {
        startFixture(perNotch, animationMs);
        const QImage whole = capture(0);
        EXPECT_EQ(offset(), kPicture - kWindow.height());
        EXPECT_EQ(whole.size(), QSize(kWindow.width(), kLastRow - 50));
        EXPECT_TRUE(whole == pictureRows(50, kLastRow)) << "rows repeated or missing";
        expectUploaded(0, whole);
        stopFixture();

        startFixture(perNotch, animationMs);
        const QImage part = capture(3);
        EXPECT_TRUE(QTest::qWaitFor([&] { return settled(); }, 20000)) << "the window kept moving";
        const int at = offset();
        EXPECT_GT(at, 0);
        EXPECT_LT(at, kPicture - kWindow.height());
        EXPECT_TRUE(part == pictureRows(50, at + 50 + 300)) << part.height() << " rows for offset " << at;
        expectUploaded(1, part);
    }

    XvfbDisplay display;
    QProcess fixture;
    QByteArray m_output;
    int m_notchesSent = 0;
    std::unique_ptr<VeskScreenshotController> controller;
};

} // namespace

// Left to run, the picture from the selection's top to its last row; Done
// mid-page, down to the selection's bottom at that moment.
TEST_F(ScrollingCaptureEndToEndTest, ATallNumberedPicture)
{
    runBoth(60, 0);
}

TEST_F(ScrollingCaptureEndToEndTest, AWindowMoving37PixelsPerNotchAtOnce)
{
    runBoth(37, 0);
}

TEST_F(ScrollingCaptureEndToEndTest, AWindowAnimatingEachNotchOver150Ms)
{
    runBoth(48, 150);
}
