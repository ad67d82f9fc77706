/*
 * Runs one capture from the parsed options to an exit code. After the delay start() takes one of
 * three ways to an image: a direct grab, a selection on a still of the desktop, or the portal's
 * picker. They meet in deliver(), which writes and prints, or end in fail(). m_done latches the
 * first outcome, so finished is emitted at most once. It can come from inside start(), so connect
 * to it before the call.
 */
#include "capture/tool/ScreenCaptureSession.h"

#include "capture/tool/CaptureWriter.h"
#include "capture/tool/InteractiveSelectionWindow.h"
#include "platform/SessionKind.h"
#include "platform/desktop/PortalScreenshot.h"
#include "platform/desktop/ScreenGrabber.h"
#include "platform/desktop/ScreenshotTool.h"
#include "platform/desktop/WindowList.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

ScreenCaptureSession::ScreenCaptureSession(ScreenCaptureOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options))
{
}

void ScreenCaptureSession::start()
{
    // Tested before the delay, so that a missing hand-over file is reported at once.
    if (m_options.clipboard && qEnvironmentVariableIsEmpty(ScreenshotTool::clipboardFileVariable)) {
        fail(ScreenshotTool::BadArguments,
             QStringLiteral("-c hands the image to a running Kivra, which sets %1; give a file instead")
                 .arg(QString::fromLatin1(ScreenshotTool::clipboardFileVariable)));
        return;
    }
    QTimer::singleShot(m_options.delaySeconds * 1000, this, [this] {
        // The order matters: on Wayland -W goes to the portal even when -i is given too, and
        // either flag takes precedence over -R and -l, which only capture() reads.
        if (m_options.pickWindow && SessionKind::isWayland())
            pickWindowThroughPortal();
        else if (m_options.interactive || m_options.pickWindow)
            select();
        else
            capture();
    });
}

void ScreenCaptureSession::capture()
{
    QRect rect;
    if (m_options.rect) {
        rect = *m_options.rect;
    } else if (m_options.windowId) {
        const WindowList windows;
        for (const WindowList::Window& window : windows.onScreenWindows()) {
            if (window.id == *m_options.windowId)
                rect = window.bounds;
        }
        // rect is still empty when no window has the id; a window with empty bounds ends here as
        // well.
        if (rect.isEmpty()) {
            fail(ScreenshotTool::CaptureFailed,
                 QStringLiteral("window 0x%1 is not on screen").arg(*m_options.windowId, 0, 16));
            return;
        }
    } else {
        rect = ScreenGrabber::primaryGeometry();
    }
    QString error;
    QElapsedTimer clock;
    clock.start();
    const QImage image = ScreenGrabber::grab(rect, &error);
    if (image.isNull()) {
        fail(ScreenshotTool::CaptureFailed, error);
        return;
    }
    m_grabMs = clock.elapsed();
    deliver(image, rect);
}

void ScreenCaptureSession::select()
{
    const QRect desktop = ScreenGrabber::desktopGeometry();
    QString error;
    // Taken before the selection window exists, so the result, which is cut from this still,
    // cannot contain that window.
    const QImage still = ScreenGrabber::grab(desktop, &error);
    if (still.isNull()) {
        fail(ScreenshotTool::CaptureFailed, error.isEmpty() ? QStringLiteral("there is no screen") : error);
        return;
    }
    // The windows as they were before our own window covers them.
    const QList<WindowList::Window> windows = WindowList().onScreenWindows();
    m_selection = new InteractiveSelectionWindow(still, desktop, windows, m_options.pickWindow);
    m_selection->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_selection, &InteractiveSelectionWindow::cancelled, this, [this] {
        m_selection->close();
        fail(ScreenshotTool::Cancelled, QStringLiteral("cancelled"));
    });
    // The lambda holds its own reference to the still, so the pixels outlive the closed window.
    // The chosen area is global while the still starts at (0, 0): with the desktop at (-1920, 0),
    // a rectangle at (-1900, 10) is cut out at (20, 10).
    connect(m_selection, &InteractiveSelectionWindow::selected, this,
            [this, still, desktop](const QRect& rect) {
                m_selection->close();
                deliver(still.copy(rect.translated(-desktop.topLeft())), rect);
            });
    m_selection->start();
}

void ScreenCaptureSession::pickWindowThroughPortal()
{
    // The X11 window list holds only XWayland's windows: the desktop's own
    // picker knows every window, and gives the picture of the one chosen.
    QString error;
    bool declined = false;
    const QImage image = PortalScreenshot::grab(true, &error, pickLimitMs, &declined);
    // Tested before the null image, so that a refusal ends as Cancelled and not as CaptureFailed.
    if (declined) {
        fail(ScreenshotTool::Cancelled, QStringLiteral("cancelled"));
        return;
    }
    if (image.isNull()) {
        fail(ScreenshotTool::CaptureFailed, error);
        return;
    }
    // Where the window is on the desktop the portal does not say.
    deliver(image, QRect(QPoint(), image.size()));
}

void ScreenCaptureSession::deliver(const QImage& image, const QRect& rect)
{
    const QString path = m_options.clipboard ? qEnvironmentVariable(ScreenshotTool::clipboardFileVariable)
                                             : m_options.outputPath;
    // The hand-over is a fast PNG for the clipboard alone, or, with a format
    // given, the file that is uploaded as it is.
    const bool handedOver = m_options.clipboard;
    const QString format = handedOver && !m_options.formatGiven ? QStringLiteral("png") : m_options.format;
    QString error;
    // -c alone gives png and Fast, -c with "-t jpg" gives jpg and Upload, and a file gives the -t
    // format (png when not given) and Default, whatever ending its name has.
    const auto compression = !handedOver             ? CaptureWriter::Compression::Default
                             : m_options.formatGiven ? CaptureWriter::Compression::Upload
                                                     : CaptureWriter::Compression::Fast;
    QElapsedTimer clock;
    clock.start();
    if (!CaptureWriter::write(image, path, format, &error, compression)) {
        fail(ScreenshotTool::WriteFailed, error);
        return;
    }
    std::printf("captureRect = (%d, %d, %d, %d)\n", rect.x(), rect.y(), rect.width(), rect.height());
    // For the runner's log: where the tool's time went.
    std::printf("captureTimes = grab %lld ms, write %lld ms\n", m_grabMs, clock.elapsed());
    std::fflush(stdout);
    if (!m_done) {
        m_done = true;
        Q_EMIT finished(ScreenshotTool::Captured);
    }
}

void ScreenCaptureSession::fail(int exitCode, const QString& reason)
{
    if (m_done)
        return;
    // Set before the signal, so a slot that leads back here finds the run already over.
    m_done = true;
    std::fprintf(stderr, "kivra-screencapture: %s\n", qPrintable(reason));
    std::fflush(stderr);
    Q_EMIT finished(exitCode);
}
