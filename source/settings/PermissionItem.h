#pragma once

#include "settings/PermissionType.h"

#include <QList>
#include <QString>
#include <QUuid>

// One permission of the onboarding list: what it is, how it is shown, whether
// it may wait ("Can be granted later"), and whether it is held or refused
// (refused counts for the camera and the microphone only).
struct PermissionItem
{
    QUuid id;
    QString name;
    QString subtitle;
    QString iconName;
    PermissionType type = PermissionType::gettingStarted;
    bool canBeLater = false;
    bool isGranted = false;
    bool isDenied = false;

    // Screen Recording, Accessibility, Camera, Microphone, none granted yet.
    // Accessibility may wait only in the store edition.
    static QList<PermissionItem> defaultList(bool isMAS);
};
