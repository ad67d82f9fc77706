#pragma once

#include <QObject>
#include <QString>

#include <functional>

// A portal backend's session object (org.freedesktop.impl.portal.Session) at
// the path the frontend chose: the frontend closes it when Kivra closes its
// session or leaves the bus, and the desktop may close it on its own.
class StandInSession : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.Session")
    Q_PROPERTY(uint version READ version)
public:
    // Exports a session at the path; `closed` runs when it is closed. The
    // session belongs to the application.
    static StandInSession* open(const QString& path, std::function<void()> closed);

    // The desktop ends the session: the frontend hears Closed.
    void closeFromDesktop();

    uint version() const { return 1; }

public slots:
    void Close();

signals:
    void Closed();

private:
    StandInSession(const QString& path, std::function<void()> closed);

    QString m_path;
    std::function<void()> m_closed;
};
