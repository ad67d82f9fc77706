#pragma once

#include "VeskScreenshotController.h"

#include "VeskPreferences.h"
#include "VeskSessionPreferences.h"

#include "TestEnvironment.h"

#include <QTest>

#include <memory>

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
        QTest::qWait(1); // let the closed overlays go
        KivraTest::TearDown();
    }

    std::unique_ptr<VeskScreenshotController> controller;
};
