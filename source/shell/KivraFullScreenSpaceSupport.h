#pragma once

#include "foundation/ui/windows/FullScreenSpaceSupport.h"

#include <QList>
#include <QPointer>

#include <functional>

class QScreen;
class QWidget;

// Lets the application's windows show over another application's full-screen
// workspace: while such a window is shown the taskbar entry is kept away, and
// it comes back when the last one is hidden. The desktop under X11 has no
// full-screen workspaces of that kind, so the probe always answers "active
// space" there and no window is ever tracked; the probe can be replaced.
//
// Main thread only.
class KivraFullScreenSpaceSupport final : public FullScreenSpaceSupport
{
public:
    // Whether a window at the centre of the screen would be on the active space.
    using SpaceProbe = std::function<bool(QScreen* screen)>;

    KivraFullScreenSpaceSupport();

    // Before the main window shows: screen is where it will go, else its own.
    void windowWillShow(QWidget* window, QScreen* screen);
    void windowDidHide(QWidget* window) override;
    bool isSuppressingDockIcon() const override { return m_suppressing; }
    void updateProcessType();

    void setSpaceProbe(SpaceProbe probe) { m_probe = std::move(probe); }
    // The screens in the system's order; the first is never a full-screen space.
    void setScreens(std::function<QList<QScreen*>()> screens) { m_screens = std::move(screens); }
    int trackedWindowCount();

    // The X11 answer: every screen shows the active space.
    static bool activeSpaceProbe(QScreen* screen);

private:
    void track(QWidget* window);
    bool untrack(QWidget* window);
    void prune();

    QList<QPointer<QWidget>> m_tracked;
    bool m_suppressing = false;
    SpaceProbe m_probe;
    std::function<QList<QScreen*>()> m_screens;
};
