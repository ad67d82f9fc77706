#pragma once

#include <memory>

class QWidget;

// What the foundation's windows need of the shell's full-screen support: whether
// it is keeping the taskbar entry away, and word that one of our windows went
// out of sight. The shell installs the real one; until then nothing is
// suppressed and nothing listens.
//
// Main thread only.
class FullScreenSpaceSupport
{
public:
    virtual ~FullScreenSpaceSupport() = default;
    virtual bool isSuppressingDockIcon() const { return false; }
    virtual void windowDidHide(QWidget* window) { (void)window; }

    static FullScreenSpaceSupport& shared();
    static void install(std::shared_ptr<FullScreenSpaceSupport> support);
};
