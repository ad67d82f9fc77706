#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QVariantMap>

// The backend side of the portal's screenshots
// (org.freedesktop.impl.portal.Screenshot) as a desktop that refuses them:
// every request is answered 1, as when the user declines in the desktop's
// dialog.
class StandInScreenshot : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.Screenshot")
    Q_PROPERTY(uint version READ version)
public:
    explicit StandInScreenshot(QObject* parent);

    // Version 1: the portal asks nothing first (from version 2 on it shows its
    // own access dialog before the first screenshot of a program).
    uint version() const { return 1; }

public slots:
    uint Screenshot(const QDBusObjectPath& handle, const QString& appId, const QString& parentWindow,
                    const QVariantMap& options, QVariantMap& results);
    uint PickColor(const QDBusObjectPath& handle, const QString& appId, const QString& parentWindow,
                   const QVariantMap& options, QVariantMap& results);
};
