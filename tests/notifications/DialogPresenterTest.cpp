#include "foundation/ui/windows/DialogPresenter.h"
#include "foundation/MainThreadMarks.h"
#include "foundation/ui/windows/KivraAlert.h"
#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A window made the way the capture overlays are: borderless, above the
// others, out of the window manager's hands, over the given area (the whole
// screen by default).
std::unique_ptr<QWidget> overlay(QRect area = {})
{
    auto window =
        std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                               Qt::Tool | Qt::X11BypassWindowManagerHint);
    window->setGeometry(area.isNull() ? QGuiApplication::primaryScreen()->geometry() : area);
    window->show();
    return window;
}

// Whether the alert stays off the screen for a while.
bool staysHidden(const QPointer<KivraAlert>& alert)
{
    // Several polls fire before this mark.
    EXPECT_TRUE(MainThreadMarks::waitPastTimers(4 * DialogPresenter::PollIntervalMs));
    return alert && !alert->isVisible();
}

bool comesUp(const QPointer<KivraAlert>& alert)
{
    return QTest::qWaitFor([&alert] { return alert && alert->isVisible(); }, 2000);
}

} // namespace

class DialogPresenterTest : public KivraTest
{
protected:
    void TearDown() override
    {
        DialogPresenter::setCaptureRunning({});
        KivraTest::TearDown();
    }
};

TEST_F(DialogPresenterTest, AnAlertWaitsUntilTheOverlayIsGoneAndTheCaptureIsOver)
{
    bool capturing = true;
    DialogPresenter::setCaptureRunning([&capturing] { return capturing; });
    auto screenOverlay = overlay();
    int response = 0;
    QPointer<KivraAlert> alert = KivraAlert::lowDiskSpaceAlert().release();
    alert->beginSheetModalForWindow(nullptr, [&response](int answer) { response = answer; });
    EXPECT_TRUE(KivraAlert::isShown()); // the shortcuts stay quiet meanwhile
    EXPECT_TRUE(staysHidden(alert)) << "over the overlay";
    screenOverlay->hide();
    EXPECT_TRUE(staysHidden(alert)) << "while the capture is taken";
    capturing = false;
    ASSERT_TRUE(comesUp(alert));
    alert->alertButtons().first()->click();
    EXPECT_EQ(response, 1000);
    EXPECT_FALSE(KivraAlert::isShown());
}

TEST_F(DialogPresenterTest, WhatDoesNotMakeAnAlertWait)
{
    // A small window that bypasses the window manager is no screen overlay.
    auto panel = overlay(QRect(20, 20, 300, 120));
    QPointer<KivraAlert> alert = KivraAlert::videoNotDetectedAlert().release();
    alert->beginSheetModalForWindow(nullptr);
    EXPECT_TRUE(alert->isVisible());
    alert->closeAlert();

    // Nor is one over the whole screen shaped to a frame around a recorded area.
    auto frame = overlay();
    const QRect inner(200, 150, 400, 300);
    frame->setMask(QRegion(inner.adjusted(-4, -4, 4, 4)).subtracted(QRegion(inner)));
    QPointer<KivraAlert> overFrame = KivraAlert::videoNotDetectedAlert().release();
    overFrame->beginSheetModalForWindow(nullptr);
    EXPECT_TRUE(overFrame->isVisible());
    overFrame->closeAlert();
    frame.reset();

    // A sheet on the overlay itself belongs to it.
    auto screenOverlay = overlay();
    QPointer<KivraAlert> sheet = KivraAlert::microphoneMutedAlert().release();
    sheet->beginSheetModalForWindow(screenOverlay.get());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(DialogPresenter::mustWait(sheet));
    sheet->closeAlert();
}

TEST_F(DialogPresenterTest, AnAlertTakenDownWhileItWaitsNeverComesUp)
{
    auto screenOverlay = overlay();
    int response = 0;
    QPointer<KivraAlert> alert = KivraAlert::cancelConfirmationAlert().release();
    alert->beginSheetModalForWindow(nullptr, [&response](int answer) { response = answer; });
    ASSERT_TRUE(staysHidden(alert));
    alert->closeAlert();
    EXPECT_EQ(response, 1001); // Cancel, the Escape button
    EXPECT_FALSE(KivraAlert::isShown());
    screenOverlay->hide();
    EXPECT_TRUE(QTest::qWaitFor([&alert] { return alert.isNull(); }, 2000));
}
