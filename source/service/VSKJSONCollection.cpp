/*
 * Builds a collection from an already parsed JSON map in one pass, then answers lookups and prints
 * itself from the stored members. Text members go through a helper that returns a null string for
 * other kinds, and the constructor uses that null to drop incomplete links, queries and pairs.
 * Lookups hand the key to the items themselves, so their key rules decide what matches.
 */
#include "service/VSKJSONCollection.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString textOf(const QVariant& value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// "name"/"value" pairs of a "data" array.
QVariantMap pairsOf(const QVariant& data)
{
    QVariantMap pairs;
    for (const QVariant& entry : data.toList()) {
        const QVariantMap pair = entry.toMap();
        const QString name = textOf(pair.value(QStringLiteral("name")));
        // Tests for the key, not the value: a pair whose value is JSON null is kept, one without
        // "value" is dropped. A repeated name keeps its last value.
        if (name.isNull() || !pair.contains(QStringLiteral("value")))
            continue;
        pairs.insert(name, pair.value(QStringLiteral("value")));
    }
    return pairs;
}

QString compact(const QVariantMap& map)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

} // namespace

VSKJSONCollection::VSKJSONCollection(const QVariantMap& attributes)
{
    // Tells whether the map itself was empty, not whether there are items: {"items": []} makes
    // isEmpty() false.
    m_attributesEmpty = attributes.isEmpty();
    m_href = QUrl(textOf(attributes.value(QStringLiteral("href"))));
    m_version = attributes.value(QStringLiteral("version"));
    for (const QVariant& entry : attributes.value(QStringLiteral("items")).toList())
        m_items.append(VSKJSONItem(entry.toMap()));
    for (const QVariant& entry : attributes.value(QStringLiteral("links")).toList()) {
        const QVariantMap link = entry.toMap();
        const QString href = textOf(link.value(QStringLiteral("href")));
        const QString rel = textOf(link.value(QStringLiteral("rel")));
        if (!href.isNull() && !rel.isNull())
            m_links.insert(rel, QUrl(href));
    }
    m_template = pairsOf(attributes.value(QStringLiteral("template")).toMap().value(QStringLiteral("data")));
    for (const QVariant& entry : attributes.value(QStringLiteral("queries")).toList()) {
        const QVariantMap query = entry.toMap();
        const QString rel = textOf(query.value(QStringLiteral("rel")));
        const QString href = textOf(query.value(QStringLiteral("href")));
        if (rel.isNull() || href.isNull())
            continue;
        // The address stays text here, unlike the links, which become QUrl. A later query with the
        // same relation replaces the earlier one.
        m_queries.insert(rel, {href, pairsOf(query.value(QStringLiteral("data")))});
    }
}

std::optional<VSKJSONItem> VSKJSONCollection::itemForKey(const QString& key, const QVariant& value) const
{
    // Walks backwards so that the first hit is the last match: with ids 1, 2, 1, a search for 1
    // returns the third item.
    for (auto it = m_items.crbegin(); it != m_items.crend(); ++it) {
        const QVariant own = it->valueForKey(key);
        // Without the validity test, an invalid search value could match items that lack the key.
        if (own.isValid() && own == value)
            return *it;
    }
    return std::nullopt;
}

QString VSKJSONCollection::description() const
{
    QVariantMap links;
    for (auto it = m_links.cbegin(); it != m_links.cend(); ++it)
        links.insert(it.key(), it.value().toString());
    QVariantMap queries;
    for (auto it = m_queries.cbegin(); it != m_queries.cend(); ++it)
        queries.insert(it.key(),
                       QVariantMap{{QStringLiteral("href"), it->href}, {QStringLiteral("query"), it->query}});
    return QStringLiteral("href: %1, links: %2, template: %3, queries: %4, items: %5")
        .arg(m_href.toString(), compact(links), compact(m_template), compact(queries))
        .arg(m_items.size());
}
