// kivra-test-silent-secret-service: a Secret Service that never answers, as a
// keyring does while its unlock prompt waits for the user. It owns
// "org.freedesktop.secrets" on the session bus named by
// DBUS_SESSION_BUS_ADDRESS and takes every call to every object without ever
// replying, so each caller waits for its own time limit. It prints "ready"
// once it owns the name, exits 2 when it cannot, and ends when its standard
// input closes.

#include "support/SecretServiceStandIn.h"

#include <QDBusMessage>

namespace {
class Silence final : public QDBusVirtualObject
{
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override { return true; }
};
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Silence silence;
    return serveSecretsUntilInputCloses(app, silence, "kivra-test-silent-secret-service");
}
