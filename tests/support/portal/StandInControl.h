#pragma once

#include <QDBusAbstractAdaptor>

class StandInGlobalShortcuts;
class StandInScreenCast;

// What a test asks of the stand-in portal backend
// (org.kivra.test.Portal at /org/kivra/test): press a shortcut, read the
// bindings; steer the screen casts and read what they were asked.
class StandInControl : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kivra.test.Portal")
public:
    StandInControl(QObject* parent, StandInGlobalShortcuts* shortcuts, StandInScreenCast* screenCast);

public slots:
    bool Activate(const QString& id);
    QString Bindings() const;
    // From now on screen casts are refused (1) or answered; false without
    // the ScreenCast interface.
    bool RefuseScreenCast(bool refuse);
    // The running casts' streams end (their node goes away).
    bool StopScreenCastStream();
    // The desktop closes the started casts' sessions.
    bool CloseScreenCast();
    // Casts answer with the test's node of that size (node 0: the stand-in's own).
    bool UseScreenCastNode(uint node, int width, int height);
    // What each SelectSources asked, one line each.
    QString ScreenCastSelections() const;

private:
    StandInGlobalShortcuts* m_shortcuts;
    StandInScreenCast* m_screenCast;
};
