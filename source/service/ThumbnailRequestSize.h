#pragma once

#include <QString>

#include <functional>

// The thumbnail size the drop lists ask the service for: 128 pixels a side on
// a high-density main screen, else 64. The interface layer tells which screen
// it has; until it does, the main screen counts as standard density. Safe on
// any thread.
class ThumbnailRequestSize
{
public:
    ThumbnailRequestSize() = delete;

    // Asked at each request; an empty function means standard density.
    static void setMainScreenIsHighDensity(std::function<bool()> provider);
    // "128" or "64".
    static QString side();
};
