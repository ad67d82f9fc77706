#pragma once

#include <QMutex>
#include <QUrl>
#include <QVariantMap>

// Base of the older records: one field, `href`, the record's address on the
// service, archived under "href". Records are reference objects shared between
// lists, windows and uploads, so they are neither copied nor moved; the lock
// guards the fields of the record and of its subclasses, so that every get and
// set is indivisible on any thread.
class VSKObject
{
public:
    VSKObject(const VSKObject&) = delete;
    VSKObject& operator=(const VSKObject&) = delete;
    virtual ~VSKObject();

    QUrl href() const;
    void setHref(const QUrl& href);

protected:
    VSKObject() = default;

    // "href" as its fully encoded text; left out when there is none.
    void encodeObjectFields(QVariantMap& archive) const;
    // False when "href" is present but no address text.
    bool decodeObjectFields(const QVariantMap& archive);

    mutable QMutex m_lock;

private:
    QUrl m_href;
};
