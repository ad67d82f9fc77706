#pragma once

#include <QObject>
#include <QString>

#include <functional>

// A portal backend's session object (org.freedesktop.impl.portal.Session) at
// the path the frontend chose: the frontend closes it when Kivra closes its
// session or leaves the bus.
class StandInSession : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.Session")
    Q_PROPERTY(uint version READ version)
public:
    // Exports a session at the path; `closed` runs when it is closed.
    static void open(const QString& path, std::function<void()> closed);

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
