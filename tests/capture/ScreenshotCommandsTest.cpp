// The screenshot commands with the hooks they start with, before the shell puts
// in its own: "Previous area" with no earlier area asks the user first, and a
// refused screen opens the Permissions pane without an alert.

#include "capture/VeskScreenshotCommands.h"

#include "capture/VeskSessionPreferences.h"
#include "foundation/ApplicationServices.h"

#include "capture/ScreenshotControllerFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

class PreferencesServices final : public ApplicationServices
{
public:
    void notifyError(const QString&, const QString&) override {}
    void showModalAlert(const QString&, const QString&) override {}
    void signOut(const QString&) override {}
    void showMainWindow() override {}
    void showPreferences(const QString& tab) override { tabs.append(tab); }
    QStringList tabs;
};

class ScreenshotCommandsTest : public ScreenshotControllerFixture
{
protected:
    void SetUp() override
    {
        ScreenshotControllerFixture::SetUp();
        startingHooks = VeskScreenshotCommands::hooks();
        ApplicationServices::install(services);
        // Every message box that comes up is answered with the button named in
        // `answer`; its text is kept.
        QObject::connect(&watcher, &QTimer::timeout, [this] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(window);
                if (!box || !box->isVisible())
                    continue;
                alerts.append(box->text());
                for (QAbstractButton* button : box->buttons())
                    if (button->text() == answer)
                        button->click();
            }
        });
        watcher.start(20);
    }
    void TearDown() override
    {
        watcher.stop();
        ApplicationServices::install(nullptr);
        VeskScreenshotCommands::hooks() = startingHooks;
        ScreenshotControllerFixture::TearDown();
    }

    VeskScreenshotCommands::Hooks startingHooks;
    std::shared_ptr<PreferencesServices> services = std::make_shared<PreferencesServices>();
    QTimer watcher;
    QString answer;
    QStringList alerts;
};

TEST_F(ScreenshotCommandsTest, PreviousAreaWithNoneTakenAsksToSelectOne)
{
    ASSERT_EQ(VeskSessionPreferences::sessionPreferences().getLastImageSelectionRect(), QRectF());
    struct Case
    {
        const char* answer;
        bool overlaysOpen;
    };
    // The commands outlive the capture they start, as the application's do.
    VeskScreenshotCommands commands(*controller);
    for (const Case& c : {Case{"Cancel", false}, Case{"Capture area", true}}) {
        SCOPED_TRACE(c.answer);
        answer = QString::fromLatin1(c.answer);
        alerts.clear();
        commands.takePreviousScreenshot(QString());
        ASSERT_FALSE(alerts.isEmpty());
        EXPECT_EQ(alerts.first(), QStringLiteral("First, select an area"));
        if (c.overlaysOpen)
            QTRY_VERIFY_WITH_TIMEOUT(!controller->selectionWindows().isEmpty(), 10000);
        else
            EXPECT_TRUE(controller->selectionWindows().isEmpty());
    }
}

TEST_F(ScreenshotCommandsTest, ARefusedScreenOpensThePermissionsPaneWithoutAnAlert)
{
    VeskScreenshotCommands::hooks().hasScreenPermission = [] { return false; };
    answer = QStringLiteral("Cancel");
    VeskScreenshotCommands commands(*controller);

    EXPECT_FALSE(commands.checkRecordingScreenPermission());
    EXPECT_EQ(services->tabs, QStringList{QStringLiteral("permissions")});
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_TRUE(controller->selectionWindows().isEmpty());
}

} // namespace
