/*
 * Tells the kind of feed by its first character, then by its root element, and reads items from
 * RSS alone. The reader moves forward only, so each loop must consume every child element whole
 * before asking for the next. An XML error at any point discards the items read so far and answers
 * a Feed of kind Error.
 */
#include "notifications/UpdateFeedParser.h"

#include <QXmlStreamReader>

namespace {
UpdateFeedParser::Feed failure(const QString& error)
{
    // The kind is already Error by default.
    UpdateFeedParser::Feed feed;
    feed.error = error;
    return feed;
}

void readItem(QXmlStreamReader& xml, UpdateFeedParser::Item& item)
{
    // Ends at the closing tag of the item. Each branch leaves the reader at the end of its child;
    // otherwise nested elements would be taken for the item's own.
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("title")) {
            // Markup inside a title adds its text instead of raising an error.
            item.title = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (xml.name() == QLatin1String("enclosure")) {
            item.hasEnclosure = true;
            const QXmlStreamAttributes attributes = xml.attributes();
            // An attribute that is absent leaves the optional unset, which differs from one that
            // is present but empty.
            if (attributes.hasAttribute(QLatin1String("url")))
                item.url = attributes.value(QLatin1String("url")).toString();
            if (attributes.hasAttribute(QLatin1String("certOrg")))
                item.certOrg = attributes.value(QLatin1String("certOrg")).toString();
            // A missing or non-numeric length reads as 0.
            item.length = attributes.value(QLatin1String("length")).toLongLong();
            item.type = attributes.value(QLatin1String("type")).toString();
            xml.skipCurrentElement();
        } else {
            xml.skipCurrentElement();
        }
    }
}
} // namespace

UpdateFeedParser::Feed UpdateFeedParser::parse(const QByteArray& document)
{
    const QByteArray trimmed = document.trimmed();
    // JSON is recognised before the XML reader sees it, as that would only report a syntax error.
    if (trimmed.startsWith('{') || trimmed.startsWith('[')) {
        Feed feed;
        feed.kind = Kind::Json;
        return feed;
    }
    QXmlStreamReader xml(document);
    if (!xml.readNextStartElement())
        return failure(xml.hasError() ? xml.errorString() : QStringLiteral("the document is empty"));
    if (xml.name() == QLatin1String("feed")) {
        Feed feed;
        feed.kind = Kind::Atom;
        return feed;
    }
    if (xml.name() != QLatin1String("rss"))
        return failure(
            QStringLiteral("the document is not an RSS feed (root element \"%1\")").arg(xml.name()));

    Feed feed;
    feed.kind = Kind::Rss;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("channel")) {
            xml.skipCurrentElement();
            continue;
        }
        // Items of several channels would end up in one list, in document order.
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("item")) {
                xml.skipCurrentElement();
                continue;
            }
            // Set for an item without title or enclosure too.
            feed.hasItemList = true;
            Item item;
            readItem(xml, item);
            feed.items.append(item);
        }
    }
    // The loops end the same way on broken XML as at a proper end, so a truncated feed shows only
    // here.
    if (xml.hasError())
        return failure(QStringLiteral("the feed cannot be read: %1 (line %2)")
                           .arg(xml.errorString())
                           .arg(xml.lineNumber()));
    return feed;
}
