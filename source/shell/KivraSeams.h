#pragma once

#include <memory>

class KivraApplicationServices;
class KivraDelegate;
class KivraFullScreenSpaceSupport;

// Where the application puts its own parts into the libraries below it: the
// hooks and install points the shell sets, in one place and in the order they
// must run, and taken out again when the application ends. A wiring class
// (KivraMainWindowPanelsWiring, KivraRecordingWiring, …) sets one feature's
// group of hooks; the services object (KivraApplicationServices) installs the
// notices' service and host and the screenshot and annotate wiring when it is
// made. Main thread.
class KivraSeams
{
public:
    // Before the launch proper (applicationWillFinishLaunching): what the job
    // queue, the analytics and the windows' panels ask of the application.
    static void installBeforeLaunch();
    // At launch, before the status item shows.
    static void installAtLaunch(KivraDelegate* delegate, std::shared_ptr<KivraApplicationServices> services,
                                std::shared_ptr<KivraFullScreenSpaceSupport> fullScreenSupport);
    // Once the status item shows: the recording commands and panels drive it.
    static void installWithStatusItem(KivraDelegate* delegate);

    // The recording's hooks go before the status item does.
    static void uninstallWithStatusItem();
    // The rest, once the windows are closed.
    static void uninstall();
};
