#pragma once

#include "drops/VSKDrop.h"
#include "platform/desktop/ScreenshotTool.h"
#include "platform/desktop/WindowList.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Pasteboard;

// Every still screenshot goes through here: builds the arguments of the screen
// capture tool (ScreenshotTool runs `kivra-screencapture`), runs it, one run at a
// time, and when it exits decides whether a new image really arrived on the
// general pasteboard (its change count moved), names it after the window under
// the captured area, and hands it to the upload pipeline (action 0) or opens it
// in the annotation editor (action 1). Class-level only; main thread.
//
// For the screenshot controller:
//  - performScreenshot(action, option, {rect text[, "-W"]}, completion) starts a
//    capture; the completion runs exactly once on the main thread, after the
//    upload or editor hand-off, with what happened (Outcome).
//  - hooks().toolDidExit runs on every exit of the tool (clears the
//    controller's isTakingScreenshot); hooks().openInAnnotationEditor opens an
//    image drop in the editor.
//  - killSystemScreenshot(completion) ends a capture we started less than 3 s
//    ago, then calls the completion on the main thread.
class VeskScreenshot
{
public:
    enum Action : unsigned
    {
        Upload = 0,
        Annotate = 1,
        PermissionProbe = 2,
    };
    enum Option : unsigned
    {
        NonInteractive = 0,
        Interactive = 1,
        WholeScreenOrWindow = 2,
    };

    // What one run came to.
    struct Outcome
    {
        // A new image arrived on the pasteboard.
        bool captured = false;
        // The drop name chosen (empty: none, the upload pipeline decides).
        QString name;
        // The capture rectangle (global, top-left origin); empty when unknown.
        QRectF captureRect;
        bool windowMode = false;
        // Why nothing was captured, when the tool said (empty after a cancel
        // that left the pasteboard as it was without a reason).
        QString error;
    };
    using Completion = std::function<void(const Outcome&)>;

    struct Hooks
    {
        std::function<void()> toolDidExit;
        std::function<void(const VSKDropRef& drop)> openInAnnotationEditor;
    };
    static Hooks& hooks();

    // The interactive capture, then upload / then the annotation editor.
    static void takeScreenshot();
    static void takeScreenshotAndAnnotate();
    static void performScreenshot(unsigned action, unsigned option);
    static void performScreenshot(unsigned action, unsigned option, const QStringList& customArguments,
                                  Completion completion = {});
    // Ends a capture started less than 3 s ago, then the completion (main thread).
    static void killSystemScreenshot(std::function<void()> completion);

    // The tool's arguments for the option and custom arguments; fills the
    // capture rectangle and the window-mode flag.
    static QStringList toolArguments(unsigned option, const QStringList& customArguments, QRectF* captureRect,
                                     bool* windowMode);
    // The last "captureRect = (x, y, w, h)" line of the tool's output, if any.
    static std::optional<QRectF> captureRectFromOutput(const QByteArray& output);

    // {cleaned name with time stamp, pid, owner name}; "" for what is unknown.
    static QStringList resolveDropNameAndPID(const QRectF& rect);
    static QStringList resolveDropNameAndPID(const QRectF& rect, const QList<WindowList::Window>& windows);
    static QString sanitizeFileNameString(const std::optional<QString>& string);
    // The cleaned name of the window the size of the pasteboard's image.
    static std::optional<QString> comparePasteboardToOpenWindows(const Pasteboard* pasteboard);
    static std::optional<QString> windowNameForImageSize(const QSize& size,
                                                         const QList<WindowList::Window>& windows);

private:
    static void toolExited(unsigned action, unsigned option, QRectF captureRect, bool windowMode,
                           qint64 changeCount, const ScreenshotTool::Result& result,
                           const Completion& completion);
};
