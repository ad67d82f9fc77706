#pragma once

#include "foundation/ScrollingScreenshotOutputFormat.h"

#include <QList>
#include <QUrl>

#include <optional>

// The numbered frames of a scrolling capture's working folder, in number order.
class SortedContents
{
public:
    // The entries of the folder (not of its subfolders; hidden ones too) whose
    // extension is the format's, exactly, and whose name without every
    // ".<extension>" is a signed 64-bit decimal number ("+" or "-" allowed),
    // as file addresses sorted by that number; entries with equal numbers keep
    // the listing's order. A folder that cannot be read gives an empty list and
    // one error line in the log. Any thread.
    static QList<QUrl> sortedContentsOfDirectory(const QUrl& folder, ScrollingScreenshotOutputFormat format);

    // The number a frame's name stands for: `text` is an optional sign and one
    // or more ASCII digits and nothing else, within the signed 64-bit range.
    static std::optional<qint64> frameNumber(QStringView text);
};
