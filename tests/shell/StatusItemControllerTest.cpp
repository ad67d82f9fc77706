#include "ApplicationServices.h"
#include "NotificationCenter.h"
#include "TestEnvironment.h"
#include "VeskStatusItemController.h"
#include "VeskStatusItemView.h"

#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace {
class RecordingServices final : public ApplicationServices
{
public:
    void notifyError(const QString&, const QString&) override {}
    void showModalAlert(const QString&, const QString&) override {}
    void signOut() override {}
    void showMainWindow() override { ++shown; }
    void hideMainWindow() override { ++hidden; }
    void uploadFiles(const QList<QUrl>& urls) override { uploaded += urls; }
    int shown = 0;
    int hidden = 0;
    QList<QUrl> uploaded;
};
} // namespace

class StatusItemControllerTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        ApplicationServices::install(services);
        controller = std::make_unique<VeskStatusItemController>();
        controller->view()->setReachabilityCheck([this] { return reachable; });
    }
    void TearDown() override
    {
        controller.reset();
        ApplicationServices::install(nullptr);
        KivraTest::TearDown();
    }
    void post(const char* name, const QVariant& object = {})
    {
        NotificationCenter::defaultCenter().post(QString::fromLatin1(name), object);
    }

    std::shared_ptr<RecordingServices> services = std::make_shared<RecordingServices>();
    std::unique_ptr<VeskStatusItemController> controller;
    bool reachable = true;
};

TEST_F(StatusItemControllerTest, WithoutAnAccountTheIconStartsInError)
{
    EXPECT_EQ(controller->status(), VeskStatusItemStateError);
}

TEST_F(StatusItemControllerTest, NotificationsSetTheIconState)
{
    const struct
    {
        const char* name;
        VeskStatusItemState state;
    } cases[] = {
        {"VeskNetworkUnreachableNotification", VeskStatusItemStateUnreachable},
        {"VeskNetworkReachableNotification", VeskStatusItemStateDefault},
        {"VeskUserNotificationShouldBeShowed", VeskStatusItemStateNotification},
        {"VeskSetDefaultStatusNotification", VeskStatusItemStateDefault},
        {"VeskUserNotificationShouldBeShowed", VeskStatusItemStateNotification},
        {"VeskPopoverWindowDidShowNotification", VeskStatusItemStateDefault},
        {"VeskAccountDidSignOutNotification", VeskStatusItemStateError},
        {"VeskPopoverWindowDidHideNotification", VeskStatusItemStateDefault},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        post(c.name);
        EXPECT_EQ(controller->status(), c.state);
    }
}

TEST_F(StatusItemControllerTest, MainWindowSelectsTheItemAndClicksToggleIt)
{
    post("VeskPopoverWindowDidShowNotification");
    EXPECT_TRUE(controller->view()->isSelected());
    Q_EMIT controller->view()->mouseDown(Qt::NoModifier);
    EXPECT_EQ(services->hidden, 1);
    post("VeskPopoverWindowDidHideNotification");
    EXPECT_FALSE(controller->view()->isSelected());
    Q_EMIT controller->view()->mouseDown(Qt::NoModifier);
    EXPECT_EQ(services->shown, 1);
    // An Option-click opens the menu instead.
    Q_EMIT controller->view()->mouseDown(Qt::AltModifier);
    EXPECT_EQ(services->shown + services->hidden, 2);
    controller->menu()->hide();
}

TEST_F(StatusItemControllerTest, DefaultIsTheProcessingAnimationWhileARecordingIsProcessed)
{
    controller->setIsProcessingRecordingCheck([] { return true; });
    post("VeskPopoverWindowDidShowNotification");
    EXPECT_EQ(controller->status(), VeskStatusItemStateIndeterminateProgress);
    EXPECT_TRUE(controller->view()->isIndeterminateProgressRunning());
}

TEST_F(StatusItemControllerTest, UploadsFlashOverTheStateOnlyWhenThereIsSomethingToShow)
{
    controller->setNotificationItem();
    post("VeskUploadFailedNotification", QVariantMap{{"error", QString()}});
    post("VeskUploadFailedNotification");
    EXPECT_FALSE(controller->view()->isFlashing());

    post("VeskUploadFailedNotification", QVariantMap{{"error", QStringLiteral("disk full")}});
    EXPECT_TRUE(controller->view()->isFlashing());
    EXPECT_EQ(controller->view()->flashingState(), VeskStatusItemStateError);

    post("VeskUploadCompletedNotification");
    EXPECT_EQ(controller->view()->flashingState(), VeskStatusItemStateSuccess);
    EXPECT_EQ(controller->status(), VeskStatusItemStateNotification);
}

TEST_F(StatusItemControllerTest, ProgressShowsOnlyStrictlyBetweenZeroAndOne)
{
    const struct
    {
        double progress;
        VeskStatusItemState state;
    } cases[] = {{0.3, VeskStatusItemStateProgress}, {1.0, VeskStatusItemStateDefault},
                 {0.6, VeskStatusItemStateProgress}, {0.0, VeskStatusItemStateDefault},
                 {1.5, VeskStatusItemStateDefault}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        controller->updateProgress(c.progress);
        EXPECT_EQ(controller->status(), c.state);
    }
    controller->updateProgress(0.6);
    EXPECT_DOUBLE_EQ(controller->view()->progress(), 0.6);
}

TEST_F(StatusItemControllerTest, UnreachableNetworkWinsOverDefault)
{
    reachable = false;
    post("VeskSetDefaultStatusNotification");
    EXPECT_EQ(controller->status(), VeskStatusItemStateUnreachable);
}

TEST_F(StatusItemControllerTest, FilesDroppedOnTheItemGoToTheUploads)
{
    QMimeData mime;
    const QList<QUrl> urls{QUrl::fromLocalFile("/tmp/report.pdf")};
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(controller->view(), &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(controller->view(), &drop);
    EXPECT_EQ(services->uploaded, urls);
}

TEST_F(StatusItemControllerTest, AfterTheControllerGoesNotificationsReachNothing)
{
    controller.reset();
    post("VeskNetworkUnreachableNotification");
    post("VeskUploadCompletedNotification");
    SUCCEED();
}
