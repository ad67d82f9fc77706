#pragma once

// Which edition of the application runs. Only the directly distributed
// edition exists on Linux: isMAS() stays false unless setIsMAS() is called,
// which the application never does (tests may).
//
// Main thread.
class ApplicationEdition
{
public:
    static bool isMAS();
    static void setIsMAS(bool isMAS);
};
