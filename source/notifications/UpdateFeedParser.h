#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Reads the update feed: an RSS 2.0 document whose items each offer one
// update through their title and enclosure. Atom and JSON feeds are told
// apart (and not read); anything else is an error with a description.
class UpdateFeedParser
{
public:
    enum class Kind
    {
        Rss,
        Atom,
        Json,
        Error
    };

    struct Item
    {
        QString title;
        bool hasEnclosure = false;
        std::optional<QString> url;     // the enclosure's "url"
        std::optional<QString> certOrg; // the enclosure's "certOrg"
        qint64 length = 0;
        QString type;
    };

    struct Feed
    {
        Kind kind = Kind::Error;
        QString error;
        // False for a document without any "item" element.
        bool hasItemList = false;
        QList<Item> items;
    };

    static Feed parse(const QByteArray& document);
};
