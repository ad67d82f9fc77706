#pragma once

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <atomic>

// Typed, persistent settings with a registered domain. Stored values live in one
// JSON file (see UserDefaultsFile) and always win over registered defaults, which
// are kept in memory only. A typed getter whose stored value has another type
// answers the registered default instead. Changes are written a moment later on
// the main thread, at once by synchronize(), and at the latest when the object
// goes away. Safe to use from any thread.
class UserDefaults : public QObject
{
    Q_OBJECT
public:
    // The application's defaults: $XDG_CONFIG_HOME/Kivra/defaults.json.
    static UserDefaults& standard();
    static QString standardPath();
    // Tests: forget the standard defaults so the next standard() reads the file
    // named by the current environment afresh. Pending changes are written first.
    static void resetStandard();

    explicit UserDefaults(QString path, QObject* parent = nullptr);
    ~UserDefaults() override;

    QString path() const { return m_path; }

    // How the file was found when it was read: loaded, missing, or damaged (and
    // then kept aside under movedAsidePath()).
    bool loadedDamagedFile() const { return m_damaged; }
    QString movedAsidePath() const { return m_movedAside; }

    void registerDefaults(const QVariantMap& defaults);
    QVariantMap registeredDefaults() const;
    QVariant registeredValue(const QString& key) const;

    // The stored value, else the registered one; invalid when neither exists.
    QVariant objectForKey(const QString& key) const;
    // The stored value only.
    QVariant storedObjectForKey(const QString& key) const;
    bool hasStoredValue(const QString& key) const;
    QStringList storedKeys() const;

    bool boolForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    QString stringForKey(const QString& key) const;  // null string when none
    QDateTime dateForKey(const QString& key) const;  // invalid when none
    QByteArray dataForKey(const QString& key) const; // null when none
    QVariantList arrayForKey(const QString& key) const;
    QStringList stringArrayForKey(const QString& key) const; // empty unless every entry is a string
    QVariantMap dictionaryForKey(const QString& key) const;

    // Storing an invalid value removes the key. Values of no storable type are
    // refused (false).
    bool setObject(const QString& key, const QVariant& value);
    void setBool(const QString& key, bool value) { setObject(key, value); }
    void setInteger(const QString& key, qint64 value) { setObject(key, value); }
    void setDouble(const QString& key, double value) { setObject(key, value); }
    void setString(const QString& key, const QString& value) { setObject(key, value); }
    void setDate(const QString& key, const QDateTime& value) { setObject(key, value); }
    void setData(const QString& key, const QByteArray& value) { setObject(key, value); }
    void setArray(const QString& key, const QVariantList& value) { setObject(key, value); }
    void setDictionary(const QString& key, const QVariantMap& value) { setObject(key, value); }
    void removeObject(const QString& key);
    // Removes every stored value.
    void clear();

    // Writes pending changes now; false when the file could not be written.
    bool synchronize();

private:
    QVariant typed(const QString& key, int typeId) const;
    void scheduleWrite();

    QString m_path;
    mutable QMutex m_lock;
    QVariantMap m_stored;
    QVariantMap m_registered;
    bool m_dirty = false;
    std::atomic_bool m_writeScheduled{false};
    bool m_damaged = false;
    QString m_movedAside;
};
