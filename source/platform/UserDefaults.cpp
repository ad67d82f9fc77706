/*
 * Holds settings in two maps, stored values and registered defaults, both guarded by m_lock.
 * Getters copy a value out under the lock, looking at the stored map first. Setters change the
 * stored map, mark it dirty, release the lock and ask scheduleWrite() for a delayed write, which
 * ends in synchronize() on the object's thread. The lock is not recursive, so a method must let go
 * of it before it calls another one that locks.
 */
#include "platform/UserDefaults.h"

#include "platform/Log.h"
#include "platform/StandardFolders.h"
#include "platform/UserDefaultsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {
constexpr int kWriteDelayMs = 1000;

std::unique_ptr<UserDefaults>& standardInstance()
{
    static std::unique_ptr<UserDefaults> instance;
    return instance;
}

QMutex& standardLock()
{
    static QMutex lock;
    return lock;
}

// Two types are enough here: normalized() and the file reader both turn numbers into LongLong or
// Double.
bool isNumber(const QVariant& v)
{
    return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double;
}

// Whether a stored value can be read as the asked type. Numbers and booleans read
// as one another, as they did in the property lists these settings come from.
bool fits(const QVariant& v, int typeId)
{
    switch (typeId) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return v.typeId() == QMetaType::Bool || isNumber(v);
    default:
        return v.typeId() == typeId;
    }
}
} // namespace

QString UserDefaults::standardPath()
{
    return StandardFolders::configHome() + QStringLiteral("/Kivra/defaults.json");
}

// The object is built under the lock, so threads that race for the first call get the same one and
// the file is read once.
UserDefaults& UserDefaults::standard()
{
    QMutexLocker locker(&standardLock());
    auto& instance = standardInstance();
    if (!instance)
        instance = std::make_unique<UserDefaults>(standardPath());
    return *instance;
}

// Destroys the object under the lock, and its destructor writes pending changes. References
// obtained from standard() earlier dangle afterwards.
void UserDefaults::resetStandard()
{
    QMutexLocker locker(&standardLock());
    standardInstance().reset();
}

// The first use may come from a worker thread, so an object without a parent moves itself to the
// application's thread; Qt does not allow moving one that has a parent. A missing or damaged file
// leaves m_stored empty, and the getters then answer from the registered defaults.
UserDefaults::UserDefaults(QString path, QObject* parent) : QObject(parent), m_path(std::move(path))
{
    // Delayed writes run on the main thread's event loop.
    if (auto* app = QCoreApplication::instance(); app && !parent && thread() != app->thread())
        moveToThread(app->thread());
    const auto result = UserDefaultsFile::load(m_path);
    switch (result.status) {
    case UserDefaultsFile::Status::Loaded:
        m_stored = result.values;
        break;
    case UserDefaultsFile::Status::Missing:
        break;
    case UserDefaultsFile::Status::Damaged:
        m_damaged = true;
        m_movedAside = result.movedAsidePath;
        Log::error(
            QStringLiteral("[defaults] settings file %1 could not be read (%2); kept it as %3 and started "
                           "from the defaults")
                .arg(m_path, result.problem,
                     result.movedAsidePath.isEmpty() ? QStringLiteral("(could not be moved)")
                                                     : result.movedAsidePath));
        break;
    }
}

UserDefaults::~UserDefaults()
{
    bool dirty;
    {
        QMutexLocker locker(&m_lock);
        dirty = m_dirty;
    }
    if (dirty)
        synchronize();
}

// Values are normalized like stored ones, so that typed() can compare types the same way for both
// maps. A value without a storable type is skipped, and a key registered twice keeps the later
// value.
void UserDefaults::registerDefaults(const QVariantMap& defaults)
{
    QMutexLocker locker(&m_lock);
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        const QVariant value = UserDefaultsFile::normalized(it.value());
        if (value.isValid())
            m_registered.insert(it.key(), value);
    }
}

QVariantMap UserDefaults::registeredDefaults() const
{
    QMutexLocker locker(&m_lock);
    return m_registered;
}

QVariant UserDefaults::registeredValue(const QString& key) const
{
    QMutexLocker locker(&m_lock);
    return m_registered.value(key);
}

// No type is checked here, unlike in typed(): a stored value hides the registered one whatever its
// type.
QVariant UserDefaults::objectForKey(const QString& key) const
{
    QMutexLocker locker(&m_lock);
    const auto it = m_stored.constFind(key);
    if (it != m_stored.cend())
        return it.value();
    return m_registered.value(key);
}

QVariant UserDefaults::storedObjectForKey(const QString& key) const
{
    QMutexLocker locker(&m_lock);
    return m_stored.value(key);
}

bool UserDefaults::hasStoredValue(const QString& key) const
{
    QMutexLocker locker(&m_lock);
    return m_stored.contains(key);
}

QStringList UserDefaults::storedKeys() const
{
    QMutexLocker locker(&m_lock);
    return m_stored.keys();
}

// With "5" stored as a string and 3 registered, a request for an integer skips the stored value
// and gives 3, while a request for a string gives "5". An invalid result means that neither map
// had a fitting value.
QVariant UserDefaults::typed(const QString& key, int typeId) const
{
    QMutexLocker locker(&m_lock);
    const QVariant stored = m_stored.value(key);
    if (stored.isValid() && fits(stored, typeId))
        return stored;
    const QVariant registered = m_registered.value(key);
    if (registered.isValid() && fits(registered, typeId))
        return registered;
    return {};
}

bool UserDefaults::boolForKey(const QString& key) const
{
    const QVariant v = typed(key, QMetaType::Bool);
    // A number counts as true unless it equals zero, so 0.5 reads as true.
    return v.isValid() && (v.typeId() == QMetaType::Bool ? v.toBool() : v.toDouble() != 0.0);
}

qint64 UserDefaults::integerForKey(const QString& key) const
{
    const QVariant v = typed(key, QMetaType::LongLong);
    if (!v.isValid())
        return 0;
    // The cast drops the fraction: 2.9 gives 2 and -2.9 gives -2.
    if (v.typeId() == QMetaType::Double)
        return qint64(v.toDouble());
    return v.toLongLong();
}

double UserDefaults::doubleForKey(const QString& key) const
{
    const QVariant v = typed(key, QMetaType::Double);
    return v.isValid() ? v.toDouble() : 0.0;
}

QString UserDefaults::stringForKey(const QString& key) const
{
    const QVariant v = typed(key, QMetaType::QString);
    return v.isValid() ? v.toString() : QString();
}

QDateTime UserDefaults::dateForKey(const QString& key) const
{
    const QVariant v = typed(key, QMetaType::QDateTime);
    return v.isValid() ? v.toDateTime() : QDateTime();
}

QByteArray UserDefaults::dataForKey(const QString& key) const
{
    const QVariant v = typed(key, QMetaType::QByteArray);
    return v.isValid() ? v.toByteArray() : QByteArray();
}

QVariantList UserDefaults::arrayForKey(const QString& key) const
{
    const QVariant v = typed(key, QMetaType::QVariantList);
    return v.isValid() ? v.toList() : QVariantList();
}

QStringList UserDefaults::stringArrayForKey(const QString& key) const
{
    QStringList strings;
    for (const QVariant& item : arrayForKey(key)) {
        if (item.typeId() != QMetaType::QString)
            return {};
        strings << item.toString();
    }
    return strings;
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const
{
    const QVariant v = typed(key, QMetaType::QVariantMap);
    return v.isValid() ? v.toMap() : QVariantMap();
}

bool UserDefaults::setObject(const QString& key, const QVariant& value)
{
    if (!value.isValid()) {
        removeObject(key);
        return true;
    }
    const QVariant normalized = UserDefaultsFile::normalized(value);
    if (!normalized.isValid()) {
        Log::error(QStringLiteral("[defaults] refused a value of type %1 for \"%2\"")
                       .arg(QString::fromLatin1(value.typeName()), key));
        return false;
    }
    {
        QMutexLocker locker(&m_lock);
        m_stored.insert(key, normalized);
        m_dirty = true;
    }
    scheduleWrite();
    return true;
}

void UserDefaults::removeObject(const QString& key)
{
    {
        QMutexLocker locker(&m_lock);
        // Removing an absent key changes nothing, so no write is scheduled.
        if (m_stored.remove(key) == 0)
            return;
        m_dirty = true;
    }
    scheduleWrite();
}

void UserDefaults::clear()
{
    {
        QMutexLocker locker(&m_lock);
        m_stored.clear();
        m_dirty = true;
    }
    scheduleWrite();
}

// Writes the whole stored map whether or not it is dirty. The file is written from a snapshot, so
// other threads are not held up by the lock during disk access.
bool UserDefaults::synchronize()
{
    QVariantMap snapshot;
    {
        QMutexLocker locker(&m_lock);
        snapshot = m_stored;
        // Cleared together with taking the snapshot: a change made while the file is being written
        // sets it again and is not mistaken for saved.
        m_dirty = false;
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (!UserDefaultsFile::save(m_path, snapshot)) {
        Log::error(QStringLiteral("[defaults] could not write %1").arg(m_path));
        QMutexLocker locker(&m_lock);
        // The changes stay pending; the next scheduled write, synchronize() or the destructor
        // tries again.
        m_dirty = true;
        return false;
    }
    return true;
}

void UserDefaults::scheduleWrite()
{
    // The exchange folds a burst into one write: changes at 0, 300 and 900 ms share the timer
    // started by the first. Without an application there is no event loop to rely on, and changes
    // wait for synchronize() or the destructor.
    if (!QCoreApplication::instance() || m_writeScheduled.exchange(true))
        return;
    // The caller may be on a thread without an event loop, so the timer is started through a
    // queued call on the object's own thread.
    QMetaObject::invokeMethod(
        this,
        [this] {
            QTimer::singleShot(kWriteDelayMs, this, [this] {
                // Cleared before m_dirty is read. A change that still found the flag set had
                // marked m_dirty beforehand, so this run sees it; a later change schedules its own
                // write.
                m_writeScheduled = false;
                bool dirty;
                {
                    QMutexLocker locker(&m_lock);
                    dirty = m_dirty;
                }
                if (dirty)
                    synchronize();
            });
        },
        Qt::QueuedConnection);
}
