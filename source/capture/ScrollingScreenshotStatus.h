/*
 * Names the states a scrolling capture can be in and gives each one its text for the log. The
 * capture's owner holds the value; the action panel reads it to drop repeated clicks and switches
 * it while the pointer is on a raised panel.
 */
#pragma once

#include <QString>

// The state of a scrolling capture.
enum class ScrollingScreenshotStatus
{
    idle = 0,
    capturing = 1,
    paused = 2,
    helpPresented = 3,
    actionPanelFocused = 4,
    stopping = 5,
    canceling = 6,
};

// The text every log line about the status uses.
inline QString displayText(ScrollingScreenshotStatus status)
{
    switch (status) {
    case ScrollingScreenshotStatus::idle:
        return QStringLiteral("Idle");
    case ScrollingScreenshotStatus::capturing:
        return QStringLiteral("Capturing");
    case ScrollingScreenshotStatus::paused:
        return QStringLiteral("Paused");
    case ScrollingScreenshotStatus::helpPresented:
        return QStringLiteral("Help Presented");
    case ScrollingScreenshotStatus::actionPanelFocused:
        return QStringLiteral("Action Panel Focused");
    case ScrollingScreenshotStatus::stopping:
        return QStringLiteral("Stopping");
    case ScrollingScreenshotStatus::canceling:
        return QStringLiteral("Canceling");
    }
    // Reached just for a value outside the enumerators. Without a default label, compilers can
    // warn when a new state has no text.
    return QString();
}
