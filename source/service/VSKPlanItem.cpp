/*
 * Builds upgrade offers from service data or from a saved archive and hands out their fields under
 * the object's lock. Service values pass through nonNilText, which turns absent and null values
 * into empty text, while archived values pass through textOf, which accepts text alone. Both
 * factories fill a new item and return it shared. toArchive and fromArchive have to agree on every
 * key, or that field comes back empty.
 */
#include "service/VSKPlanItem.h"

#include "drops/VeskDictionaryReader.h"
#include "service/VSKJSONItem.h"

namespace {
// Nothing is converted here: an archived number 5 gives a null string, whereas nonNilText would
// give "5".
QString textOf(const QVariant& value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// Absent and null values read as the empty text, numbers as their decimal text.
QString nonNilText(const QVariantMap& data, const char* key)
{
    const QVariant value = VeskDictionaryReader::vsk_nonNilValueForKeyPath(data, QString::fromLatin1(key));
    const QString text = VeskDictionaryReader::stringValue(value);
    // toArchive leaves out null strings but writes empty ones. A null "price" from the service
    // therefore becomes "", is archived as "" and is read back as "", while a price that was never
    // set has no key at all.
    return text.isNull() ? QString(QLatin1String("")) : text;
}
} // namespace

// Defines one getter and one setter per field. The getter returns a copy made while m_lock is
// held, so a caller never holds a reference into the item while another thread sets the field.
#define KIVRA_PLAN_ITEM_PROPERTY(Type, getter, setter, member)                                               \
    Type VSKPlanItem::getter() const                                                                         \
    {                                                                                                        \
        QMutexLocker locker(&m_lock);                                                                        \
        return member;                                                                                       \
    }                                                                                                        \
    void VSKPlanItem::setter(const Type& value)                                                              \
    {                                                                                                        \
        QMutexLocker locker(&m_lock);                                                                        \
        member = value;                                                                                      \
    }

KIVRA_PLAN_ITEM_PROPERTY(QString, label, setLabel, m_label)
KIVRA_PLAN_ITEM_PROPERTY(QString, price, setPrice, m_price)
KIVRA_PLAN_ITEM_PROPERTY(QString, productId, setProductId, m_productId)
KIVRA_PLAN_ITEM_PROPERTY(QUrl, storeURL, setStoreURL, m_storeURL)
KIVRA_PLAN_ITEM_PROPERTY(QString, version, setVersion, m_version)
KIVRA_PLAN_ITEM_PROPERTY(QString, index, setIndex, m_index)
#undef KIVRA_PLAN_ITEM_PROPERTY

std::shared_ptr<VSKPlanItem> VSKPlanItem::initWithCollectionItem(const VSKJSONItem& item)
{
    // The item is not shared with anyone until it is returned, so the fields are written directly,
    // without the lock.
    auto planItem = std::make_shared<VSKPlanItem>();
    planItem->setHref(item.href());
    const QVariantMap data = item.data();
    planItem->m_label = nonNilText(data, "label");
    planItem->m_price = nonNilText(data, "price");
    planItem->m_productId = nonNilText(data, "product_id");
    planItem->m_version = nonNilText(data, "version");
    planItem->m_index = nonNilText(data, "index");
    planItem->m_storeURL = item.links().value(QStringLiteral("store"));
    return planItem;
}

QString VSKPlanItem::description() const
{
    QMutexLocker locker(&m_lock);
    // The texts go into a single arg() call, which replaces all markers in one pass. With chained
    // calls, a label containing "%2" would have the price put inside it.
    return QStringLiteral("%1 - %2 - %3 - %4")
        .arg(m_label, m_price, m_productId,
             m_storeURL.isEmpty() ? QStringLiteral("(null)") : m_storeURL.toString(QUrl::FullyEncoded));
}

QVariantMap VSKPlanItem::toArchive() const
{
    QVariantMap archive;
    encodeObjectFields(archive);
    // One lock spans all the fields below, so a setter on another thread cannot run between two of
    // them. Calling the getters instead would lock and unlock for each field.
    QMutexLocker locker(&m_lock);
    auto put = [&archive](const char* key, const QString& text) {
        if (!text.isNull())
            archive.insert(QString::fromLatin1(key), text);
    };
    put("label", m_label);
    put("price", m_price);
    put("productId", m_productId);
    if (!m_storeURL.isEmpty())
        archive.insert(QStringLiteral("storeURL"), m_storeURL.toString(QUrl::FullyEncoded));
    put("version", m_version);
    put("index", m_index);
    return archive;
}

std::shared_ptr<VSKPlanItem> VSKPlanItem::fromArchive(const QVariantMap& archive)
{
    auto item = std::make_shared<VSKPlanItem>();
    // An address that is no text is left empty, like any other field.
    item->decodeObjectFields(archive);
    auto text = [&archive](const char* key) { return textOf(archive.value(QString::fromLatin1(key))); };
    item->m_label = text("label");
    item->m_price = text("price");
    item->m_productId = text("productId");
    const QString store = text("storeURL");
    // StrictMode turns a malformed address into an empty URL instead of repairing it. The text
    // written by toArchive is fully encoded, so it parses in this mode.
    if (!store.isEmpty())
        item->m_storeURL = QUrl(store, QUrl::StrictMode);
    item->m_version = text("version");
    item->m_index = text("index");
    return item;
}
