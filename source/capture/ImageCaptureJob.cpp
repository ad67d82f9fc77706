/*
 * Takes one grab of the selected area and writes a frame from it that holds the rows the earlier
 * frames lack. onRun calls runStep, which grabs, measures the movement against the latest earlier
 * grab in the folder, cuts out the new rows and saves them; onRemove then posts the payload. The
 * payload is both input and result: runStep reads the mode, the strip and the pending rows from it
 * and stores the row counts and marks in it. The grabs are left in the folder as the reference for
 * later steps, so steps on one folder have to run one after another in index order.
 */
#include "capture/ImageCaptureJob.h"

#include "capture/FrameMovement.h"
#include "capture/PendingImageRead.h"
#include "capture/ScrollCaptureKivraFeature.h"
#include "foundation/SortedContents.h"
#include "foundation/VeskPreferences.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/desktop/ScreenshotTool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QPainter>
#include <QSemaphore>
#include <QThread>

#include <memory>
#include <optional>

namespace {
// Guards customGrabber, which may be replaced while a worker is reading it.
QMutex grabberLock;
ImageCaptureJob::Grabber customGrabber;

ScrollCaptureKivraFeature& feature()
{
    return ScrollCaptureKivraFeature::shared();
}

// The default grabber: the feature's screen capture tool, run on the main
// thread while this worker waits.
bool toolGrab(const QRect& rect, const QString& path, QString* why)
{
    struct Outcome
    {
        QSemaphore done;
        bool captured = false;
        QString reason;
    };
    // Shared with the callback, because after a timeout this function returns while the tool may
    // still finish and write its result; a local object would be gone by then.
    auto outcome = std::make_shared<Outcome>();
    // PNG whatever the frames' format is, since FrameMovement compares rows exactly and lossy
    // grabs would not match.
    QStringList arguments =
        ImageCaptureJob::taskArguments(QRectF(rect), ScrollingScreenshotOutputFormat::png);
    arguments << path;
    Dispatch::onMainThread([outcome, arguments] {
        ScrollCaptureKivraFeature::shared().screenshotTool()->run(
            arguments, ImageCaptureJob::GrabTimeLimitMs, [outcome](const ScreenshotTool::Result& result) {
                outcome->captured = result.captured();
                outcome->reason = result.errorText;
                outcome->done.release();
            });
    });
    // Waits 2 seconds longer than the tool's own limit, so that a tool that runs out of time can
    // still report its reason. After a timeout here the outcome is not read, as the callback could
    // be writing to it.
    if (!outcome->done.tryAcquire(1, ImageCaptureJob::GrabTimeLimitMs + 2000)) {
        *why = QStringLiteral("the grab did not end in time");
        return false;
    }
    *why = outcome->reason;
    return outcome->captured;
}
} // namespace

void ImageCaptureJob::setGrabber(Grabber grabber)
{
    QMutexLocker locker(&grabberLock);
    customGrabber = std::move(grabber);
}

std::unique_ptr<ImageCaptureJob> ImageCaptureJob::create(const QVariantMap& params)
{
    auto payload = ImageCapturePayload::fromParams(params);
    if (!payload)
        return nullptr;
    return std::make_unique<ImageCaptureJob>(std::move(*payload));
}

// The payload is shared because a receiver of the notification may keep it longer than the job
// lives. The format is read once, so that a preference changed during the job cannot make a
// frame's name and contents disagree.
ImageCaptureJob::ImageCaptureJob(ImageCapturePayload payload)
    : m_payload(std::make_shared<ImageCapturePayload>(std::move(payload))),
      m_format(VeskPreferences::uploadFullResolutionImages() ? ScrollingScreenshotOutputFormat::png
                                                             : ScrollingScreenshotOutputFormat::jpg)
{
}

QStringList ImageCaptureJob::taskArguments(const QRectF& rect, ScrollingScreenshotOutputFormat format)
{
    // Fractions are cut off, not rounded: x 10.7, y 20, 300 wide and 400 high give
    // -R10,20,300,400.
    const QString area = QStringLiteral("-R%1,%2,%3,%4")
                             .arg(qint64(rect.x()))
                             .arg(qint64(rect.y()))
                             .arg(qint64(rect.width()))
                             .arg(qint64(rect.height()));
    return {area, QStringLiteral("-x"), QStringLiteral("-t"), rawValue(format)};
}

QString ImageCaptureJob::grabPath(const QString& folder, qint64 index)
{
    return QDir(folder).filePath(QStringLiteral("grab-%1.png").arg(index));
}

QString ImageCaptureJob::previousGrabPath(const QString& folder, qint64 index)
{
    // Gaps are skipped: for index 5 with no grab 4 on disk, grab 3 is the reference. Empty when
    // there is no earlier one.
    for (qint64 i = index - 1; i >= 0; --i) {
        const QString path = grabPath(folder, i);
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}

bool ImageCaptureJob::grab(const QRect& rect, const QString& path, QImage* image)
{
    Grabber grabber;
    {
        // Copied under the lock and called outside it, so that a slow grab does not hold up
        // setGrabber.
        QMutexLocker locker(&grabberLock);
        grabber = customGrabber;
    }
    QString why;
    // A picture left from an earlier run must not pass for the result of this one.
    QFile::remove(path);
    bool grabbed = grabber ? grabber(rect, path, &why) : toolGrab(rect, path, &why);
    if (!grabbed && !grabber) {
        // A busy display can hold up one run of the tool: one more try.
        feature().log(QStringLiteral("Grab failed (%1); trying once more.").arg(why), KivraFeature::Warning);
        grabbed = toolGrab(rect, path, &why);
    }
    if (!grabbed) {
        feature().log(QStringLiteral("Error capturing image: ") + why, KivraFeature::Error);
        return false;
    }
    *image = QImage(path);
    // A reported success is not enough, the file must also decode.
    return !image->isNull();
}

bool ImageCaptureJob::writeFrame(const QImage& image, const QString& path)
{
    QFile::remove(path);
    return image.save(path, m_format == ScrollingScreenshotOutputFormat::png ? "PNG" : "JPG", 92);
}

bool ImageCaptureJob::runStep(const QString& folder, const QString& framePath, QString* why)
{
    ImageCapturePayload& p = *m_payload;
    const QRect area = p.selectionRect.toRect();
    const QString path = grabPath(folder, p.imageIndex);
    // The grab before this one is decoded while the tool grabs.
    const QString previousPath =
        p.mode == ImageCapturePayload::First ? QString() : previousGrabPath(folder, p.imageIndex);
    std::optional<PendingImageRead> previousRead;
    if (!previousPath.isEmpty())
        previousRead.emplace(previousPath);
    QImage current;
    if (!grab(area, path, &current)) {
        *why = QStringLiteral("No image captured.");
        return false;
    }
    if (p.mode == ImageCapturePayload::First) {
        p.takenRows = current.height();
        return writeFrame(current, framePath);
    }

    // The grab's upper part is the area the earlier grabs covered.
    const int areaHeight =
        p.mode == ImageCapturePayload::Bottom ? current.height() - p.stripHeight : current.height();
    QImage previous = previousRead ? previousRead->take() : QImage();
    // measure answers none for grabs of different size, so the earlier one is cut to the compared
    // rows. A Bottom grab of 700 rows with a strip of 100 is compared over its upper 600.
    if (!previous.isNull() && previous.height() != areaHeight)
        previous = previous.copy(0, 0, previous.width(), areaHeight);
    // Keeps at least the strip's height, and no less than 8 rows, as overlap: 600 rows with a
    // strip of 100 allow shifts up to 500.
    const int maxShift = std::max(0, areaHeight - std::max(8, p.stripHeight));
    std::optional<int> moved = FrameMovement::measure(
        previous, current.copy(0, 0, current.width(), areaHeight), p.expectedRows, maxShift);
    // No match and no movement are treated alike here. The new grab goes to the same path, so
    // later steps compare with the picture that was used.
    if (p.mode == ImageCapturePayload::Step && moved.value_or(0) == 0) {
        // Still nothing: look again once the window had time to move.
        QThread::msleep(StillRetryMs);
        QImage again;
        if (grab(area, path, &again)) {
            current = again;
            moved = FrameMovement::measure(previous, current, p.expectedRows, maxShift);
        }
    }
    if (!moved) {
        // Movement counts as 0 from here on; this mark tells a failed measurement from content
        // that really stood still.
        p.unmeasured = true;
        feature().log(QStringLiteral("Movement of frame %1 could not be measured.").arg(p.imageIndex),
                      KivraFeature::Warning);
    }
    p.movedRows = moved.value_or(0);

    if (p.mode == ImageCapturePayload::Step && p.movedRows == 0) {
        // The frame before, again: the comparison then reports the bottom.
        p.duplicate = true;
        // No new rows are taken, so those still owed are passed on instead of being lost.
        p.carriedRows = p.pendingRows;
        const QList<QUrl> frames =
            SortedContents::sortedContentsOfDirectory(QUrl::fromLocalFile(folder), m_format);
        QString before;
        // Keeps the last match, so it relies on the frames coming in ascending order: with 0, 1, 2
        // and 3 present, index 3 takes frame 2.
        for (const QUrl& frame : frames) {
            const auto number =
                SortedContents::frameNumber(QFileInfo(frame.toLocalFile()).completeBaseName());
            if (number && *number < p.imageIndex)
                before = frame.toLocalFile();
        }
        // QFile::copy does not overwrite an existing file.
        QFile::remove(framePath);
        if (before.isEmpty() || !QFile::copy(before, framePath)) {
            *why = QStringLiteral("No image captured.");
            return false;
        }
        return true;
    }

    // Rows owed from before lie just above the ones that moved in. Capped, as the area has no more
    // rows to give.
    const int take = std::min(p.movedRows + p.pendingRows, areaHeight);
    if (p.mode == ImageCapturePayload::Step) {
        // An odd last row is left for the next step. With 600 rows, 121 to take gives rows 479 to
        // 598 and carries 1; if the next step has 1 pending and moves by 80, it takes 81 and
        // starts at row 519, where the row left out now is.
        const int even = take & ~1;
        p.carriedRows = take - even;
        p.takenRows = even;
        if (even == 0) {
            *why = QStringLiteral("No image captured.");
            return false;
        }
        return writeFrame(current.copy(0, areaHeight - take, current.width(), even), framePath);
    }
    // Bottom: the rows that moved in since the last grab, and the bottom strip.
    p.takenRows = take;
    // Reaches the grab's lower end: with an area of 600, a strip of 100 and 120 rows to take, it
    // is rows 480 to 699.
    QImage frame = current.copy(0, areaHeight - take, current.width(), take + p.stripHeight);
    // Repeats the last row to make the height even, 221 rows becoming 222, so no content is
    // dropped.
    if (m_format == ScrollingScreenshotOutputFormat::jpg && frame.height() % 2 != 0) {
        QImage padded(frame.width(), frame.height() + 1, frame.format());
        QPainter painter(&padded);
        painter.drawImage(0, 0, frame);
        painter.drawImage(0, frame.height(), frame.copy(0, frame.height() - 1, frame.width(), 1));
        painter.end();
        frame = padded;
    }
    return writeFrame(frame, framePath);
}

void ImageCaptureJob::onRun(JobCallback callback)
{
    const QString folder = m_payload->folderPath.toLocalFile();
    const QString framePath =
        QDir(folder).filePath(QStringLiteral("%1.%2").arg(m_payload->imageIndex).arg(rawValue(m_format)));
    QString why;
    // Reads the frame back from disk, which also catches a file that was written but does not
    // decode. When only the writing failed, why may be empty and the general message is logged.
    if (!runStep(folder, framePath, &why) || QImage(framePath).isNull()) {
        feature().log(why.isEmpty() ? QStringLiteral("No image captured.") : why, KivraFeature::Error);
        callback.fail(JobError(QStringLiteral("com.halvex.OrvaneMacOSX"), -1));
        return;
    }
    m_payload->imageFile = QUrl::fromLocalFile(framePath);
    callback.succeed();
}

void ImageCaptureJob::onRemove(const JobResult& result)
{
    if (!result.isSuccess()) {
        feature().log(QStringLiteral("Capture job failed. If canceled or completed, this is safe to ignore."),
                      KivraFeature::Error);
        return;
    }
    feature().log(
        QStringLiteral("Capture job success: ") +
        (m_payload->imageFile ? QFileInfo(m_payload->imageFile->toLocalFile()).fileName() : QString()));
    // Passes the shared pointer, not a copy, so receivers see the object runStep filled in.
    // Nothing is posted for a failed job.
    NotificationCenter::defaultCenter().post(QStringLiteral("scrollingScreenshotImageCaptured"),
                                             QVariant::fromValue(m_payload));
}
