#pragma once

// Programs a test starts (X and D-Bus servers, the local service, sound
// servers, windows to capture) end with the test process: should it die
// without stopping them (a crash, or CTest's SIGKILL on its time limit) the
// kernel sends them SIGTERM instead of leaving them running.

#include <QProcess>

#include <csignal>
#include <functional>
#include <sys/prctl.h>
#include <unistd.h>

// Sets the process's child modifier: the parent-death signal, then `alsoInChild`
// (run in the child before exec, as a modifier of its own would be). Start the
// process from the thread that lives as long as the test (the main thread): the
// signal comes when the thread that started it ends.
inline void endWithTest(QProcess& process, std::function<void()> alsoInChild = {})
{
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent, alsoInChild] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The test ended between the fork and the request: nobody to signal us.
        if (::getppid() != parent)
            ::_exit(127);
        if (alsoInChild)
            alsoInChild();
    });
}
