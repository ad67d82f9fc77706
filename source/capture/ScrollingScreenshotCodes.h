/*
 * Defines the reasons for ending a scrolling capture, the texts that go with them and the error
 * passed to its completion. Stopping and cancelling have separate number ranges that both start at
 * 0, so a code means something only together with its kind: 3 is the stop button in one and a too
 * small selection in the other. Callers convert an enumerator to int and pass it to the matching
 * text function.
 */
#pragma once

#include <QString>

// Why a scrolling capture stops (and is stitched); the text goes to the log.
enum class ScrollingScreenshotStopCode
{
    // These values are repeated as plain case labels in stopCodeText(); change both together.
    enterKey = 0,
    partialStitch = 1,
    maxImageSize = 2,
    stopButton = 3,
    similarity = 4,
};

// Why a scrolling capture is cancelled; the text is the error's description.
enum class ScrollingScreenshotErrorCode
{
    // The same holds here for errorCodeText(), where the compiler cannot notice a label that no
    // longer matches.
    cancelButton = 0,
    escapeKey = 1,
    noScrollableArea = 2,
    selectionTooSmall = 3,
    storageFailed = 4,
    captureFailed = 5,
    compareFailed = 6,
    scrollFailed = 7,
    stitchingFailed = 8,
    captureInProgress = 9,
};

inline const QString ScrollingCaptureErrorDomain = QStringLiteral("Kivra.ScrollingCapture");

inline QString stopCodeText(int code)
{
    switch (code) {
    case 0:
        return QStringLiteral("User pressed enter key.");
    case 1:
        return QStringLiteral("Stitching failed w/ partial stitch available. Stopping early.");
    case 2:
        return QStringLiteral("Reached max image size. Stopping early.");
    case 3:
        return QStringLiteral("Stop button pressed.");
    case 4:
        return QStringLiteral("Imagine similarity exceeded threshold. Bottom of scrollable area reached.");
    }
    // An unknown code is returned as its number, so 12 gives "12" and the log line still says
    // something.
    return QString::number(code);
}

inline QString errorCodeText(int code)
{
    switch (code) {
    case 0:
        return QStringLiteral("Cancel button pressed.");
    case 1:
        return QStringLiteral("Escape key pressed to cancel.");
    case 2:
        return QStringLiteral(
            "No scrollable area was found at the selection. Performing standard screenshot.");
    case 3:
        return QStringLiteral(
            "Selection area smaller than minimum (150x150). Performing standard screenshot.");
    case 4:
        return QStringLiteral("Error initializing temp storage.");
    case 5:
        return QStringLiteral("Failed to capture image.");
    case 6:
        return QStringLiteral("Failed to compare images for similarity.");
    case 7:
        return QStringLiteral("Failed to simulate mousewheel scroll.");
    case 8:
        return QStringLiteral("Stitching failed.");
    case 9:
        return QStringLiteral("Attempted to capture with another capture in progress.");
    }
    return QString::number(code);
}

// The error a capture's completion receives.
struct ScrollingCaptureError
{
    QString domain;
    // Among the error codes 0 is the cancel button, so a default value does not mean "no error".
    int code = 0;
    QString description;
};
