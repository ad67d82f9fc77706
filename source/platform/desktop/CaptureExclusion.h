#pragma once

class QWidget;

// Windows of ours that screen captures must not show (hints, panels drawn over
// what is being captured).
//
// X11 has no per-window "leave me out of captures" flag, so while a
// CaptureExclusion object lives, every visible window marked excluded gets an
// empty X shape: the X server draws what lies behind it, and our capture tool
// grabs the screen without it. The window stays mapped, keeps its place and
// its Qt state; when the object dies the shape is given back (the window's own
// mask, or none). Captures by other programs still see the window.
//
// Objects may overlap (a run replaced by the next): the windows come back when
// the last one dies. Main thread. Without an X11 connection (another platform
// plugin) nothing is hidden.
class CaptureExclusion
{
public:
    // Marks a top-level window as left out of our captures.
    static void setExcluded(QWidget* window, bool excluded = true);
    static bool isExcluded(const QWidget* window);

    // Hides every visible excluded window from the screen's contents and waits
    // until the X server has done so.
    CaptureExclusion();
    ~CaptureExclusion();
    CaptureExclusion(const CaptureExclusion&) = delete;
    CaptureExclusion& operator=(const CaptureExclusion&) = delete;

    // How many windows are hidden now.
    static int hiddenCount();
};
