#pragma once

#include <QDBusAbstractAdaptor>

class StandInGlobalShortcuts;

// What a test asks of the stand-in portal backend
// (org.kivra.test.Portal at /org/kivra/test): press a shortcut, read the
// bindings.
class StandInControl : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kivra.test.Portal")
public:
    StandInControl(QObject* parent, StandInGlobalShortcuts* shortcuts);

public slots:
    bool Activate(const QString& id);
    QString Bindings() const;

private:
    StandInGlobalShortcuts* m_shortcuts;
};
