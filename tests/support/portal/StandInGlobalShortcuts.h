#pragma once

#include "support/portal/StandInShortcut.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QHash>

// The backend side of the desktop portal's global shortcuts
// (org.freedesktop.impl.portal.GlobalShortcuts), for tests on a Wayland
// session whose desktop has none: it takes every binding with its preferred
// trigger as the assigned one, and a test activates a shortcut through
// StandInControl. The real portal frontend sits between it and Kivra.
class StandInGlobalShortcuts : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)
public:
    explicit StandInGlobalShortcuts(QObject* parent);

    uint version() const { return 1; }
    // The session's bindings as "id=trigger" lines, for the test to read.
    QString bindings() const;
    // Emits Activated and Deactivated for the id in every session that has it;
    // false when none has it.
    bool activate(const QString& id);

public slots:
    uint CreateSession(const QDBusObjectPath& handle, const QDBusObjectPath& session, const QString& appId,
                       const QVariantMap& options, QVariantMap& results);
    uint BindShortcuts(const QDBusObjectPath& handle, const QDBusObjectPath& session,
                       const StandInShortcutList& shortcuts, const QString& parentWindow,
                       const QVariantMap& options, QVariantMap& results);
    uint ListShortcuts(const QDBusObjectPath& handle, const QDBusObjectPath& session, QVariantMap& results);

signals:
    void Activated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                   const QVariantMap& options);
    void Deactivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                     const QVariantMap& options);
    void ShortcutsChanged(const QDBusObjectPath& session, const StandInShortcutList& shortcuts);

private:
    StandInShortcutList assigned(const QString& session) const;

    // Per session path: id → preferred trigger.
    QHash<QString, QList<QPair<QString, QString>>> m_sessions;
};
