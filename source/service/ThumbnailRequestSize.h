#pragma once

#include <QString>

// The thumbnail size the drop lists ask the service for: 128 pixels a side on
// a high-density main screen (MainScreenDensity), else 64. Safe on any thread.
class ThumbnailRequestSize
{
public:
    ThumbnailRequestSize() = delete;

    // "128" or "64".
    static QString side();
};
