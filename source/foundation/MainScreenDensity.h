#pragma once

#include <functional>

// Whether the main screen is a high-density one, for code below the interface
// layer (the thumbnail size asked of the service, the GIF job's width). The
// interface layer tells it at start-up; until it does, the main screen counts
// as standard density. Safe on any thread.
class MainScreenDensity
{
public:
    MainScreenDensity() = delete;

    // Asked at each use; an empty function means standard density.
    static void setProvider(std::function<bool()> isHighDensity);
    static bool isHighDensity();
};
