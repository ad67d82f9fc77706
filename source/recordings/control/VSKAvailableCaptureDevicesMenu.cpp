/*
 * Builds the whole entry list in the constructor, from the devices, the access status and the
 * preferences as they are at that moment. Devices and access are asked through two static
 * functions that tests can replace through the setters. The actions of the entries capture no menu
 * object, so the entries stay usable after it is gone.
 */
#include "recordings/control/VSKAvailableCaptureDevicesMenu.h"

#include "foundation/VeskPreferences.h"
#include "platform/NotificationCenter.h"
#include "platform/desktop/AudioDevices.h"
#include "platform/desktop/Permissions.h"
#include "recordings/control/CameraDevices.h"

namespace {
// Returns a reference to a function-local static, so the setter can assign through it and it is
// constructed on first use. An empty function means the system's devices are used.
VSKAvailableCaptureDevicesMenu::DeviceLister& lister()
{
    static VSKAvailableCaptureDevicesMenu::DeviceLister lister;
    return lister;
}
VSKAvailableCaptureDevicesMenu::AccessCheck& accessCheck()
{
    static VSKAvailableCaptureDevicesMenu::AccessCheck check;
    return check;
}
} // namespace

void VSKAvailableCaptureDevicesMenu::setDeviceListerForTesting(DeviceLister lister_)
{
    lister() = std::move(lister_);
}

void VSKAvailableCaptureDevicesMenu::setAccessCheckForTesting(AccessCheck check)
{
    accessCheck() = std::move(check);
}

// Returns the list unfiltered and without checking access; the constructor does both.
QList<CaptureDevice> VSKAvailableCaptureDevicesMenu::availableDevices(CaptureDevice::Medium mediaType)
{
    if (lister())
        return lister()(mediaType);
    return mediaType == CaptureDevice::Medium::Audio ? AudioDevices::microphones() : CameraDevices::cameras();
}

bool VSKAvailableCaptureDevicesMenu::hasAccess(CaptureDevice::Medium mediaType)
{
    if (accessCheck())
        return accessCheck()(mediaType);
    const Permissions::Status status = mediaType == CaptureDevice::Medium::Audio
                                           ? Permissions::shared().microphoneStatus()
                                           : Permissions::shared().cameraStatus();
    // Any status other than Authorized counts as no access, including one where the user has not
    // been asked yet.
    return status == Permissions::Status::Authorized;
}

// The order of the entries is the order of the appends. With two microphones, "None" wanted, no
// camera recording and the system-audio feature on, that makes nine: Microphone, None, the two
// devices, Audio Settings, Mute, System Audio, ON, OFF.
VSKAvailableCaptureDevicesMenu::VSKAvailableCaptureDevicesMenu(
    CaptureDevice::Medium mediaType, bool isCameraRecording,
    const std::optional<CaptureDevice>& currentDevice, bool includingNoneOption)
{
    const bool audio = mediaType == CaptureDevice::Medium::Audio;
    if (hasAccess(mediaType)) {
        for (const CaptureDevice& device : availableDevices(mediaType)) {
            // The match is case-sensitive and finds the word anywhere in the name or id.
            if (device.localizedName.contains(QStringLiteral("Aggregate")) ||
                device.uniqueId.contains(QStringLiteral("Aggregate")))
                continue;
            m_devices.append(device);
        }
    }
    if (!m_devices.isEmpty() || includingNoneOption)
        m_items.append(
            VSKMenuItem::titleItemWithTitle(audio ? QStringLiteral("Microphone") : QStringLiteral("Camera")));
    if (includingNoneOption) {
        VSKMenuItemRef none = VSKMenuItem::itemWithTitle(QStringLiteral("None"));
        // Selected only when there is no current device. A current device that is no longer listed
        // leaves both "None" and the device entries unselected.
        none->setIsSelected(!currentDevice);
        none->setIsAudioDevice(audio);
        m_items.append(none);
    }
    for (const CaptureDevice& device : m_devices) {
        VSKMenuItemRef item = VSKMenuItem::itemWithTitle(device.localizedName);
        item->setIdentifier(device.uniqueId);
        item->setIsAudioDevice(audio);
        // Compared by id, since two devices can carry the same name.
        item->setIsSelected(currentDevice && currentDevice->uniqueId == device.uniqueId);
        m_items.append(item);
    }
    if (!audio || isCameraRecording)
        return;
    m_items.append(VSKMenuItem::titleItemWithTitle(QStringLiteral("Audio Settings")));
    VSKMenuItemRef mute = VSKMenuItem::itemWithTitle(QStringLiteral("Mute"));
    mute->setIsSelected(!VeskPreferences::shouldRecordWithSound());
    // Reads the preference again when it runs, so it flips the value of that moment and not the
    // one the entry was built with.
    mute->setItemAction(
        [] { VeskPreferences::setRecordWithSound(!VeskPreferences::shouldRecordWithSound()); });
    m_items.append(mute);
    if (!VeskPreferences::isSystemAudioFeatureEnabled())
        return;
    m_items.append(VSKMenuItem::titleItemWithTitle(QStringLiteral("System Audio")));
    for (const bool on : {true, false}) {
        VSKMenuItemRef item = VSKMenuItem::itemWithTitle(on ? QStringLiteral("ON") : QStringLiteral("OFF"));
        item->setIsSelected(VeskPreferences::systemAudioEnabled() == on);
        // The setting is stored before the notification is posted, so an observer that reads it
        // back finds the new value. Choosing the value already set posts again.
        item->setItemAction([on] {
            VeskPreferences::setSystemAudioEnabled(on);
            NotificationCenter::defaultCenter().post(QStringLiteral("systemAudioStatusChanged"), on);
        });
        m_items.append(item);
    }
}
