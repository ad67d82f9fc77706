#pragma once

#include "capture/VeskScreenshotController.h"

#include "capture/VeskScreenshotSelectionWindow.h"
#include "capture/VeskSessionPreferences.h"
#include "foundation/VeskPreferences.h"

#include "support/TestEnvironment.h"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <memory>

// Waits until the overlay windows closed so far are deleted (they go after
// the event that closed them).
inline bool waitForClosedOverlaysDeleted()
{
    return QTest::qWaitFor(
        [] {
            const QWidgetList windows = QApplication::topLevelWidgets();
            return std::none_of(windows.cbegin(), windows.cend(), [](QWidget* window) {
                return qobject_cast<VeskScreenshotSelectionWindow*>(window) && !window->isVisible();
            });
        },
        10000);
}

// A screenshot controller that shows its selection overlays, with no choices
// remembered from an earlier capture. Tests put in their own hooks after
// SetUp; the controller goes (and its overlays with it) before the settings.
class ScreenshotControllerFixture : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        VeskPreferences::setShowScreenshotOverlay(true);
        VeskSessionPreferences::sessionPreferences().clear();
        controller = std::make_unique<VeskScreenshotController>();
    }
    void TearDown() override
    {
        controller.reset();
        EXPECT_TRUE(waitForClosedOverlaysDeleted());
        KivraTest::TearDown();
    }

    std::unique_ptr<VeskScreenshotController> controller;
};
