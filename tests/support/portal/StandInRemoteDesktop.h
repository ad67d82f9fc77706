#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QSet>
#include <QVariantMap>

#include <memory>

class VirtualPointer;

// The backend side of the portal's remote desktop
// (org.freedesktop.impl.portal.RemoteDesktop) for tests on a wlroots
// compositor, where no Debian backend offers it: it lends a pointer and
// nothing else, started without asking, and turns the wheel through the
// compositor's virtual pointer protocol, so the window under the seat's
// cursor really scrolls. The real portal frontend sits between it and Kivra.
class StandInRemoteDesktop : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.RemoteDesktop")
    Q_PROPERTY(uint version READ version)
    Q_PROPERTY(uint AvailableDeviceTypes READ availableDeviceTypes)
public:
    static constexpr uint pointerDevice = 2;

    explicit StandInRemoteDesktop(QObject* parent);
    ~StandInRemoteDesktop() override;

    uint version() const { return 1; }
    uint availableDeviceTypes() const { return pointerDevice; }

public slots:
    uint CreateSession(const QDBusObjectPath& handle, const QDBusObjectPath& session, const QString& appId,
                       const QVariantMap& options, QVariantMap& results);
    uint SelectDevices(const QDBusObjectPath& handle, const QDBusObjectPath& session, const QString& appId,
                       const QVariantMap& options, QVariantMap& results);
    uint Start(const QDBusObjectPath& handle, const QDBusObjectPath& session, const QString& appId,
               const QString& parentWindow, const QVariantMap& options, QVariantMap& results);
    void NotifyPointerAxisDiscrete(const QDBusObjectPath& session, const QVariantMap& options, uint axis,
                                   int steps);

private:
    // Sessions made and not closed; those started.
    QSet<QString> m_sessions;
    QSet<QString> m_started;
    std::unique_ptr<VirtualPointer> m_pointer;
};
