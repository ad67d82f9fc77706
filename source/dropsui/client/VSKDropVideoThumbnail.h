#pragma once

#include "drops/VSKDrop.h"

#include <QImage>
#include <QObject>
#include <QSize>

#include <functional>

// One still image of a drop's local movie file (its originalFileURL), taken at
// the start, turned as the movie is meant to be shown and no larger than
// 640 x 360. Made by ffmpeg in a child process with a time limit.
class VSKDropVideoThumbnail
{
public:
    VSKDropVideoThumbnail() = delete;

    static constexpr QSize MaximumSize{640, 360};
    static constexpr int TimeLimitMs = 15000;

    // The completion runs exactly once on the context's thread (the main
    // thread without a context): with the image, or a null image when the drop
    // has no local file or no image could be made. Nothing runs when the
    // context is gone first.
    static void getVideoThumbnail(const VSKDropRef& drop, QObject* context,
                                  std::function<void(QImage)> completion);
};
