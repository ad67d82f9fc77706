// The capture-device menus: which sections and entries they hold for each
// medium and use, what their actions do, and the level dots' clicks.
#include "foundation/VeskPreferences.h"
#include "platform/NotificationCenter.h"
#include "platform/desktop/Permissions.h"
#include "recordings/control/MicrophoneMonitorDelegate.h"
#include "recordings/control/VSKAvailableCaptureDevicesMenu.h"
#include "recordings/control/VeskDeviceSelectionMenu.h"
#include "recordings/control/VeskHorizontalMonitorDotsView.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {
const CaptureDevice Mic{QStringLiteral("mic_1"), QStringLiteral("USB Mic"), CaptureDevice::Medium::Audio};
// The fake lister returns this one along with Mic, yet no expected microphone list names it, so
// the audio cases also check that the menu leaves it out.
const CaptureDevice Aggregate{QStringLiteral("agg"), QStringLiteral("Aggregate Device"),
                              CaptureDevice::Medium::Audio};
const CaptureDevice Cam{QStringLiteral("/dev/video0"), QStringLiteral("Webcam"),
                        CaptureDevice::Medium::Video};

class DeviceMenusTest : public KivraTest
{
protected:
    // Replaces the device list and the access check, so the menus don't depend on the hardware or
    // rights of the machine. The access lambda reads m_access when it is called, which lets a test
    // change the answer without installing it again.
    void SetUp() override
    {
        KivraTest::SetUp();
        VSKAvailableCaptureDevicesMenu::setDeviceListerForTesting([](CaptureDevice::Medium medium) {
            return medium == CaptureDevice::Medium::Audio ? QList<CaptureDevice>{Mic, Aggregate}
                                                          : QList<CaptureDevice>{Cam};
        });
        VSKAvailableCaptureDevicesMenu::setAccessCheckForTesting(
            [this](CaptureDevice::Medium) { return m_access; });
        // Sound starts on, so "Mute" starts unselected and its first action turns sound off.
        VeskPreferences::setRecordWithSound(true);
    }
    void TearDown() override
    {
        // Empty functions take the replacements out again. The access check holds this fixture's
        // pointer, so it must not outlive the test.
        VSKAvailableCaptureDevicesMenu::setDeviceListerForTesting({});
        VSKAvailableCaptureDevicesMenu::setAccessCheckForTesting({});
        KivraTest::TearDown();
    }
    bool m_access = true;
};

// Flattens items into strings that show kind and order in one comparison: a title item
// "Microphone" becomes "#Microphone", while the entry "USB Mic" stays as it is.
QStringList titles(const QList<VSKMenuItemRef>& items)
{
    QStringList out;
    for (const VSKMenuItemRef& item : items)
        out << (item->menuType() == VSKMenuItem::VSKMenuItemTypeTitle ? QStringLiteral("#") : QString()) +
                   item->menuTitle();
    return out;
}

TEST_F(DeviceMenusTest, EntriesForEachMediumAndUse)
{
    struct Case
    {
        const char* name;
        CaptureDevice::Medium medium;
        bool cameraRecording;
        // Passed as the constructor's last argument; it asks for a "None" entry.
        bool none;
        bool access;
        bool systemAudioFeature;
        QStringList expected;
    };
    using M = CaptureDevice::Medium;
    // A camera recording drops the Audio Settings and System Audio sections even with the feature
    // on. Without access the list is empty, section title included, unless "None" is asked for:
    // then the title comes back with "None" as its single entry.
    const QList<Case> cases = {
        {"microphones",
         M::Audio,
         false,
         false,
         true,
         true,
         {"#Microphone", "USB Mic", "#Audio Settings", "Mute", "#System Audio", "ON", "OFF"}},
        {"no system-audio feature",
         M::Audio,
         false,
         false,
         true,
         false,
         {"#Microphone", "USB Mic", "#Audio Settings", "Mute"}},
        {"camera recording", M::Audio, true, false, true, true, {"#Microphone", "USB Mic"}},
        {"no access", M::Audio, true, false, false, true, {}},
        {"no access with none", M::Audio, true, true, false, true, {"#Microphone", "None"}},
        {"cameras", M::Video, false, true, true, true, {"#Camera", "None", "Webcam"}},
    };
    for (const Case& c : cases) {
        // Access and the feature switch are set before the menu is built, so the menu sees this
        // row's values whether it reads them in its constructor or in items().
        m_access = c.access;
        VeskPreferences::setSystemAudioFeatureEnabled(c.systemAudioFeature);
        const VSKAvailableCaptureDevicesMenu menu(c.medium, c.cameraRecording, std::nullopt, c.none);
        EXPECT_EQ(titles(menu.items()), c.expected) << c.name;
    }
}

TEST_F(DeviceMenusTest, ActionsAndSelection)
{
    VeskPreferences::setSystemAudioFeatureEnabled(true);
    // System audio starts off, so the ON action below makes a real change.
    VeskPreferences::setSystemAudioEnabled(false);
    QVariantList posted;
    // The observer writes to a local list, so it has to be removed before the test returns. The
    // checks in between are EXPECTs, which don't leave the function early.
    const auto token = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("systemAudioStatusChanged"), [&](const Notification& note) { posted << note.object; });
    const VSKAvailableCaptureDevicesMenu menu(CaptureDevice::Medium::Audio, false, Mic, false);
    // The positions used below follow the full microphone list: 0 #Microphone, 1 USB Mic, 2 #Audio
    // Settings, 3 Mute, 4 #System Audio, 5 ON, 6 OFF. A new entry above any of them shifts these
    // indexes.
    const QList<VSKMenuItemRef> items = menu.items();
    EXPECT_TRUE(items.at(1)->isSelected()); // the current microphone
    EXPECT_EQ(items.at(1)->identifier(), Mic.uniqueId);
    // Mute is the inverse of the sound preference, and its action is a toggle: the first call
    // turns sound off, the second turns it on again.
    const VSKMenuItemRef mute = items.at(3);
    EXPECT_FALSE(mute->isSelected());
    mute->itemAction()();
    EXPECT_FALSE(VeskPreferences::shouldRecordWithSound());
    mute->itemAction()();
    EXPECT_TRUE(VeskPreferences::shouldRecordWithSound());
    items.at(5)->itemAction()(); // ON
    EXPECT_TRUE(VeskPreferences::systemAudioEnabled());
    items.at(6)->itemAction()(); // OFF
    EXPECT_FALSE(VeskPreferences::systemAudioEnabled());
    // One notification for each action, carrying the new value as its object.
    EXPECT_EQ(posted, (QVariantList{true, false}));
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(DeviceMenusTest, CameraListMenuKeepsOnlyDeviceSections)
{
    VeskDeviceSelectionMenu::Options options;
    options.mediaType = CaptureDevice::Medium::Video;
    options.cameraList = true;
    options.currentDevice = Cam;
    options.includeNone = true; // "None" has no identifier: left out of a camera list
    QAction* chosen = nullptr;
    QWidget parent;
    QMenu* menu = VeskDeviceSelectionMenu::menu(
        options, [&](QAction* action) { chosen = action; }, &parent);
    QStringList texts;
    // Separators are skipped and the text is trimmed, so only the words and their order count, not
    // the padding.
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text().trimmed();
    EXPECT_EQ(texts, (QStringList{"Camera", "Webcam"}));
    EXPECT_FALSE(menu->actions().first()->isEnabled()); // the section title
    QAction* webcam = menu->actions().last();
    EXPECT_TRUE(webcam->isChecked());
    // Stops here on a null item, since the next line dereferences it.
    ASSERT_TRUE(VeskDeviceSelectionMenu::itemOf(webcam));
    EXPECT_EQ(VeskDeviceSelectionMenu::itemOf(webcam)->identifier(), Cam.uniqueId);
    webcam->trigger();
    EXPECT_EQ(chosen, webcam);
    // Triggering a disabled QAction emits nothing, so chosen must still hold the webcam from the
    // click before.
    menu->actions().first()->trigger(); // titles never reach the handler
    EXPECT_EQ(chosen, webcam);

    // The camera modes read as words, the current one checked; their items
    // keep the identifiers the panel acts on.
    options.includeCameraModes = true;
    // The preference is set before each menu is built, and each pass builds a new one, so the
    // check marks are tested in both directions. The handler is empty because nothing is triggered
    // here.
    for (const bool mirrored : {true, false}) {
        VeskPreferences::setShowMirroredView(mirrored);
        QMenu* withModes = VeskDeviceSelectionMenu::menu(options, {}, &parent);
        const QList<QAction*> actions = withModes->actions();
        // Guards the two lookups from the end: the modes are expected to be the last two actions,
        // Mirrored before Natural.
        ASSERT_GE(actions.size(), 2);
        QAction* mirroredEntry = actions.at(actions.size() - 2);
        QAction* naturalEntry = actions.last();
        EXPECT_EQ(mirroredEntry->text().trimmed(), QStringLiteral("Mirrored"));
        EXPECT_EQ(naturalEntry->text().trimmed(), QStringLiteral("Natural"));
        EXPECT_EQ(VeskDeviceSelectionMenu::itemOf(mirroredEntry)->identifier(),
                  VeskDeviceSelectionMenu::CameraMirrored);
        EXPECT_EQ(VeskDeviceSelectionMenu::itemOf(naturalEntry)->identifier(),
                  VeskDeviceSelectionMenu::CameraNatural);
        EXPECT_EQ(mirroredEntry->isChecked(), mirrored) << mirrored;
        EXPECT_EQ(naturalEntry->isChecked(), !mirrored) << mirrored;
    }
}

// Counts the silent-microphone reports and lists the access answers in order. The callback handed
// to noAudioDetected is dropped, so nothing is answered.
struct MeterDelegate : MicrophoneMonitorDelegate
{
    int noAudio = 0;
    QList<bool> access;
    void noAudioDetected(std::function<void(bool)>) override { ++noAudio; }
    void microphoneAccessChanged(bool granted) override { access << granted; }
};

// Reports whatever status holds. The test keeps its own shared pointer, so it can change the
// answer after installing the object.
class FixedMic : public Permissions
{
public:
    Status status = Status::Authorized;
    Status microphoneStatus() const override { return status; }
};

TEST_F(DeviceMenusTest, LevelDotsLightByBandAndReportClicks)
{
    VeskHorizontalMonitorDotsView dots;
    dots.resize(50, 10);
    // Levels paired with the number of dots they must light: -300 lights none, -50 one, -30 two
    // and -5 four.
    const QList<QPair<float, int>> levels = {{-300.0f, 0}, {-50.0f, 1}, {-30.0f, 2}, {-5.0f, 4}};
    for (const auto& [level, lit] : levels) {
        dots.setLevel(level);
        EXPECT_EQ(dots.litDots(), lit) << level;
    }
    auto permissions = std::make_shared<FixedMic>();
    Permissions::install(permissions);
    MeterDelegate delegate;
    dots.setDelegate(&delegate);
    QTest::mouseClick(&dots, Qt::LeftButton);
    EXPECT_EQ(delegate.noAudio, 1); // sound on, nothing heard
    // With sound off the same click must not report silence, so the count stays at 1.
    VeskPreferences::setRecordWithSound(false);
    QTest::mouseClick(&dots, Qt::LeftButton);
    EXPECT_EQ(delegate.noAudio, 1);
    permissions->status = Permissions::Status::NotDetermined;
    QTest::mouseClick(&dots, Qt::LeftButton);
    // Exactly one entry, so the two clicks made while access was authorized reported no access
    // change; the undecided status gives a single false, even with sound off.
    EXPECT_EQ(delegate.access, QList<bool>{false});
    // Permissions are installed for the whole process, so the fake is taken out before later tests
    // run.
    Permissions::install(nullptr);
}
} // namespace
