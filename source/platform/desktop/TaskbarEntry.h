#pragma once

class QWidget;

// Whether a top-level window of ours asks the taskbar to leave it out
// (_NET_WM_STATE_SKIP_TASKBAR). Before the window is mapped the state property
// is written directly; once mapped the window manager is asked, as it owns
// the property then. Main thread. Without an X11 connection (another platform
// plugin) nothing happens and the answer is false.
class TaskbarEntry
{
public:
    static void setSkipTaskbar(QWidget* window, bool skip);
    // Reads the window's state property from the X server.
    static bool skipsTaskbar(const QWidget* window);
};
