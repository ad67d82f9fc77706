/*
 * Builds the starting items of the onboarding permission list. Each call makes new items with new
 * random ids, so an id from one call matches nothing in the next.
 */
#include "settings/PermissionItem.h"

QList<PermissionItem> PermissionItem::defaultList(bool isMAS)
{
    // The two state flags keep their default of false; nothing here asks the system what is really
    // granted.
    auto item = [](const QString& name, const QString& subtitle, const QString& icon, PermissionType type,
                   bool canBeLater) {
        PermissionItem made;
        made.id = QUuid::createUuid();
        made.name = name;
        made.subtitle = subtitle;
        made.iconName = icon;
        made.type = type;
        made.canBeLater = canBeLater;
        return made;
    };
    // The Accessibility subtitle ends in two spaces, which PermissionRow trims before it shows the
    // text.
    return {item(QStringLiteral("Screen Recording"), QStringLiteral("Share your screen during recordings"),
                 QStringLiteral("OnboardingScreenRecording"), PermissionType::screenRecording, false),
            item(QStringLiteral("Accessibility"),
                 QStringLiteral("Use keyboard shortcuts, scrolling screenshots, meeting notifications  "),
                 QStringLiteral("OnboardingAccessibility"), PermissionType::accessibility, isMAS),
            item(QStringLiteral("Camera"), QStringLiteral("Add your webcam to your recordings"),
                 QStringLiteral("cameraO"), PermissionType::camera, true),
            item(QStringLiteral("Microphone"), QStringLiteral("Add your voice to your recordings"),
                 QStringLiteral("microphoneO"), PermissionType::audio, true)};
}
