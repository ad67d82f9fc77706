#pragma once

#include <QDBusConnection>
#include <QObject>

#include <optional>

class QDBusVariant;

// The desktop's colour scheme, as the settings portal tells it
// ("org.freedesktop.appearance" "color-scheme": 1 is dark, 0 no preference,
// 2 light). No portal, no such key or another value counts as light.
//
// The answer is asked once, with a short time limit, the first time it is
// needed, then kept and brought up to date by the portal's SettingChanged
// signal, so drawing code never waits on the bus. Main thread.
class Appearance : public QObject
{
    Q_OBJECT

public:
    static constexpr int ReadTimeoutMs = 400;
    static constexpr uint DarkColorScheme = 1;

    // Reads from the given bus.
    explicit Appearance(const QDBusConnection& bus, QObject* parent = nullptr);
    ~Appearance() override;

    // The one of the session bus.
    static Appearance& shared();

    bool isDarkMode();

signals:
    // The portal said the colour scheme was set (dark or not, the new answer).
    void darkModeChanged(bool dark);

private slots:
    void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    bool readFromPortal();

    QDBusConnection m_bus;
    std::optional<bool> m_dark;
};
