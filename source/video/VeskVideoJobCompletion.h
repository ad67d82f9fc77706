#pragma once

#include <QMetaType>
#include <QUrl>

#include <functional>

// What an ffmpeg job hands its caller: the file it wrote, or an empty URL when
// it failed. Called once, on a background thread.
using VeskVideoJobCompletion = std::function<void(const QUrl& output)>;

Q_DECLARE_METATYPE(VeskVideoJobCompletion)
