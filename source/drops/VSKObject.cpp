/*
 * Holds a record's address under the lock it shares with its subclasses, and moves it to and from
 * an archive.
 */
#include "drops/VSKObject.h"

VSKObject::~VSKObject() = default;

QUrl VSKObject::href() const
{
    QMutexLocker locker(&m_lock);
    return m_href;
}

void VSKObject::setHref(const QUrl& href)
{
    QMutexLocker locker(&m_lock);
    m_href = href;
}

void VSKObject::encodeObjectFields(QVariantMap& archive) const
{
    // QMutex is not recursive, so a subclass must not hold m_lock when it calls this.
    QMutexLocker locker(&m_lock);
    if (!m_href.isEmpty())
        archive.insert(QStringLiteral("href"), m_href.toString(QUrl::FullyEncoded));
}

bool VSKObject::decodeObjectFields(const QVariantMap& archive)
{
    const auto it = archive.constFind(QStringLiteral("href"));
    if (it == archive.constEnd())
        return true;
    if (it->typeId() != QMetaType::QString)
        return false;
    const QUrl href(it->toString(), QUrl::StrictMode);
    if (!href.isValid())
        return false;
    // Reached only after all checks, so a refused archive leaves the address unchanged.
    setHref(href);
    return true;
}
