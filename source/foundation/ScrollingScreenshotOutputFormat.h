#pragma once

#include <QString>

// Image format of the frames a scrolling capture writes: png when full-resolution
// images are on, jpg otherwise.
enum class ScrollingScreenshotOutputFormat
{
    jpg,
    png,
};

// The format's raw value, which is also the frames' file extension.
inline QString rawValue(ScrollingScreenshotOutputFormat format)
{
    return format == ScrollingScreenshotOutputFormat::png ? QStringLiteral("png") : QStringLiteral("jpg");
}
