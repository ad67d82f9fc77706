#pragma once

#include "capture/tool/ScreenCaptureOptions.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>

class InteractiveSelectionWindow;

// One run of kivra-screencapture: waits out the delay, lets the user select
// when asked, grabs the pixels, writes them, prints what it captured and ends
// with one of ScreenshotTool's exit codes.
class ScreenCaptureSession : public QObject
{
    Q_OBJECT
public:
    // How long the desktop's window picker may wait for the user (within
    // the runner's limit for an interactive capture).
    static constexpr int pickLimitMs = 9 * 60 * 1000;

    explicit ScreenCaptureSession(ScreenCaptureOptions options, QObject* parent = nullptr);

    void start();

signals:
    void finished(int exitCode);

private:
    void capture();
    void select();
    void pickWindowThroughPortal();
    void deliver(const QImage& image, const QRect& rect);
    void fail(int exitCode, const QString& reason);

    ScreenCaptureOptions m_options;
    QPointer<InteractiveSelectionWindow> m_selection;
    bool m_done = false;
    // How long the grab took (0 when the picture came from a selection or the portal).
    qint64 m_grabMs = 0;
};
