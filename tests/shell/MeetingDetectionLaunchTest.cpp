#include "foundation/VeskPreferences.h"
#include "platform/desktop/Permissions.h"
#include "recordings/panels/MeetingDetector.h"
#include "shell/KivraLaunchSteps.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

class AccessibilityPermissions final : public Permissions
{
public:
    explicit AccessibilityPermissions(bool granted) : m_granted(granted) {}
    bool hasAccessibility() const override { return m_granted; }

private:
    bool m_granted;
};

// Meeting detection starts only with the setting on, the permission to act on
// other windows and a signed-in account; otherwise it says why and no
// detector runs.
TEST(MeetingDetectionLaunchTest, DetectionNeedsTheSettingThePermissionAndAnAccount)
{
    TestEnvironment::resetSettings();
    const struct
    {
        bool setting;
        bool accessibility;
        const char* line;
    } cases[] = {
        {false, true, "[meeting] meeting detection disabled"},
        {true, false, "[meeting] missing accessibility permission"},
        {true, true, "[meeting] no signed-in account"},
    };
    for (const auto& c : cases) {
        LogCapture log;
        VeskPreferences::setNotificationsAutodetectedMeetings(c.setting);
        Permissions::install(std::make_shared<AccessibilityPermissions>(c.accessibility));
        KivraLaunchSteps steps([] { return nullptr; });
        steps.restartMeetingDetection();
        EXPECT_EQ(log.startingWith(QString::fromLatin1(c.line)).size(), 1) << c.line;
        EXPECT_EQ(steps.meetingDetector(), nullptr) << c.line;
        steps.stopMeetingDetection(); // without a detector: nothing to stop
    }
    Permissions::install(nullptr);
}

} // namespace
