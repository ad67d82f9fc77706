#pragma once

#include "service/VSKJSONItem.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// A Collection+JSON document as the older service answers carry it (the value
// under "collection"): address, version, items, links, template and queries.
// Read-only once made; entries that lack a required member are skipped.
class VSKJSONCollection
{
public:
    struct Query
    {
        QString href;
        QVariantMap query; // name to value
        bool operator==(const Query& other) const { return href == other.href && query == other.query; }
    };

    VSKJSONCollection() = default;
    explicit VSKJSONCollection(const QVariantMap& attributes);
    static VSKJSONCollection initWithAttributes(const QVariantMap& attributes)
    {
        return VSKJSONCollection(attributes);
    }

    QUrl href() const { return m_href; }
    QVariant version() const { return m_version; }
    QList<VSKJSONItem> items() const { return m_items; }
    // Relation to address.
    QMap<QString, QUrl> links() const { return m_links; }
    // Name to value, from "template"."data".
    QVariantMap collectionTemplate() const { return m_template; }
    // Relation to query.
    QMap<QString, Query> queries() const { return m_queries; }
    bool isEmpty() const { return m_attributesEmpty; }

    // The last item whose value for the key equals the value; none when none does.
    std::optional<VSKJSONItem> itemForKey(const QString& key, const QVariant& value) const;

    // "href: <href>, links: <links>, template: <template>, queries: <queries>,
    // items: <count>".
    QString description() const;

private:
    QUrl m_href;
    QVariant m_version;
    QList<VSKJSONItem> m_items;
    QMap<QString, QUrl> m_links;
    QVariantMap m_template;
    QMap<QString, Query> m_queries;
    bool m_attributesEmpty = true;
};
