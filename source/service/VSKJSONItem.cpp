/*
 * Parses one item's map into an address, links and named data, and serves them through a lookup by
 * key. Construction does all the filtering, so the lookup and the description work on complete
 * entries. Link addresses are percent-encoded before parsing, while the item's own address is
 * parsed as it stands.
 */
#include "service/VSKJSONItem.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantList>

namespace {

// The characters a fragment may hold unescaped (RFC 3986): unreserved,
// sub-delims, ":", "@", "/" and "?"; "%" stays so that encoded text keeps.
const QByteArray FragmentAllowed = QByteArrayLiteral("!$&'()*+,;=:@/?%");

QString textOf(const QVariant& value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

VSKJSONItem::VSKJSONItem(const QVariantMap& attributes)
{
    m_href = QUrl(textOf(attributes.value(QStringLiteral("href"))));
    for (const QVariant& entry : attributes.value(QStringLiteral("links")).toList()) {
        const QVariantMap link = entry.toMap();
        const QString href = textOf(link.value(QStringLiteral("href")));
        const QString rel = textOf(link.value(QStringLiteral("rel")));
        if (href.isNull() || rel.isNull())
            continue;
        // "#" is not among the allowed characters, so "/a b#c" becomes "/a%20b%23c" and the "#"
        // stays in the path instead of starting a fragment. "%" is allowed, so an existing "%20"
        // does not turn into "%2520".
        const QByteArray encoded = QUrl::toPercentEncoding(href, FragmentAllowed);
        m_links.insert(rel, QUrl::fromEncoded(encoded));
    }
    for (const QVariant& entry : attributes.value(QStringLiteral("data")).toList()) {
        const QVariantMap pair = entry.toMap();
        if (!pair.contains(QStringLiteral("name")) || !pair.contains(QStringLiteral("value")))
            continue;
        const QString name = textOf(pair.value(QStringLiteral("name")));
        // A name that is not text drops the pair; a repeated name keeps the last value.
        if (!name.isNull())
            m_data.insert(name, pair.value(QStringLiteral("value")));
    }
}

QVariant VSKJSONItem::valueForKey(const QString& key) const
{
    // The three fixed names win over data: a data entry named "href" is reachable through data()
    // or valueForUndefinedKey(), not here.
    if (key == QLatin1String("href"))
        return m_href;
    if (key == QLatin1String("data"))
        return m_data;
    if (key == QLatin1String("links")) {
        QVariantMap links;
        for (auto it = m_links.cbegin(); it != m_links.cend(); ++it)
            links.insert(it.key(), it.value());
        return links;
    }
    return valueForUndefinedKey(key);
}

QString VSKJSONItem::description() const
{
    QVariantMap links;
    for (auto it = m_links.cbegin(); it != m_links.cend(); ++it)
        links.insert(it.key(), it.value().toString());
    // One arg() call fills the three markers in a single pass, so a "%2" inside an address is not
    // taken for a marker.
    return QStringLiteral("href: %1, links: %2, data: %3")
        .arg(m_href.toString(),
             QString::fromUtf8(
                 QJsonDocument(QJsonObject::fromVariantMap(links)).toJson(QJsonDocument::Compact)),
             QString::fromUtf8(
                 QJsonDocument(QJsonObject::fromVariantMap(m_data)).toJson(QJsonDocument::Compact)));
}
