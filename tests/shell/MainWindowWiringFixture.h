#pragma once

#include "foundation/ui/windows/MainWindowAccess.h"
#include "mainwindow/VeskWindowController.h"
#include "recordings/control/VSKAvailableCaptureDevicesMenu.h"
#include "shell/KivraMainWindowPanelsWiring.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>

#include <memory>

// The application's main window with the panels the shell wires into it, and
// no capture devices. `prepare` runs before the wiring and the window are
// made; `cleanUp` after they are gone.
class MainWindowWiringFixture : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        prepare();
        VSKAvailableCaptureDevicesMenu::setDeviceListerForTesting(
            [](CaptureDevice::Medium) { return QList<CaptureDevice>{}; });
        KivraMainWindowPanelsWiring::install();
        window = std::make_unique<VeskWindowController>();
        MainWindowAccess::setApplicationWindowController(window.get());
        window->window();
    }
    void TearDown() override
    {
        MainWindowAccess::setApplicationWindowController(nullptr);
        window.reset();
        KivraMainWindowPanelsWiring::uninstall();
        cleanUp();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        VSKAvailableCaptureDevicesMenu::setDeviceListerForTesting({});
        KivraTest::TearDown();
    }
    virtual void prepare() {}
    virtual void cleanUp() {}

    std::unique_ptr<VeskWindowController> window;
};
