#pragma once

#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

// One item of a Collection+JSON document (the older service answers): its
// address, its links by relation, and its data by name. Read-only once made.
class VSKJSONItem
{
public:
    VSKJSONItem() = default;
    // From the item's JSON object: "href"; "links" entries with both "href" and
    // "rel" (the address made from the percent-encoded "href" text); "data"
    // entries with both "name" and "value". Anything else is ignored.
    explicit VSKJSONItem(const QVariantMap& attributes);
    static VSKJSONItem initWithAttributes(const QVariantMap& attributes) { return VSKJSONItem(attributes); }

    QUrl href() const { return m_href; }
    QMap<QString, QUrl> links() const { return m_links; }
    QVariantMap data() const { return m_data; }
    // Items have no template.
    QVariantMap itemTemplate() const { return {}; }

    // The value of a key as a lookup by name reads it: "href", "links" and
    // "data" are the item's own; any other key is read from data (invalid when
    // it holds none).
    QVariant valueForKey(const QString& key) const;
    QVariant valueForUndefinedKey(const QString& key) const { return m_data.value(key); }

    // "href: <href>, links: <links>, data: <data>".
    QString description() const;

private:
    QUrl m_href;
    QMap<QString, QUrl> m_links;
    QVariantMap m_data;
};
