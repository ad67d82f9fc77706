#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Keeps the display awake through the session's screen saver service
// (org.freedesktop.ScreenSaver Inhibit/UnInhibit). Asynchronous: the answer of
// the service arrives later (or an error after the time limit). The bus may be
// given (a test's own bus, where a peer owns the service's name).
class DisplaySleep : public QObject
{
    Q_OBJECT

public:
    static inline const QString Service = QStringLiteral("org.freedesktop.ScreenSaver");
    static inline const QString Path = QStringLiteral("/org/freedesktop/ScreenSaver");
    static inline const QString Interface = QStringLiteral("org.freedesktop.ScreenSaver");
    static constexpr int CallTimeoutMs = 3000;

    // On the session bus.
    explicit DisplaySleep(QObject* parent = nullptr);
    DisplaySleep(const QDBusConnection& bus, QObject* parent = nullptr);
    ~DisplaySleep() override;

    // Asks the service to keep the display awake for the reason; done(ok,
    // error) runs once on this object's thread. A second call while inhibited
    // answers true at once.
    void inhibit(const QString& reason, std::function<void(bool ok, const QString& error)> done = {});
    // Lets the display sleep again (also when the answer is still to come).
    void uninhibit();
    bool isInhibited() const { return m_cookie.has_value(); }

private:
    QDBusConnection m_bus;
    std::optional<uint> m_cookie;
    bool m_pending = false;
    bool m_releaseWhenAnswered = false;
};
