#pragma once

#include "drops/Security.h"
#include "foundation/JSONDecoding.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <vector>

struct Drop;

// One collection as the newer API describes it: an element of the collections
// list, the answer for one collection with a page of its drops under "items",
// or an element of a drop's "collections". Decoded by the rules of Drop; only
// "created_at" and "onboarding" are required. "id" is text: a number there
// fails the collection.
struct Collection
{
    std::optional<QString> name;
    std::optional<qint64> items_count;
    QString created_at;
    std::optional<QString> share_url;
    std::optional<QString> id;
    bool onboarding = false;
    std::optional<QString> email;
    std::optional<Security> security;
    std::optional<std::vector<Drop>> items;
    std::optional<qint64> user_id;

    Collection();
    ~Collection();
    Collection(const Collection&);
    Collection(Collection&&) noexcept;
    Collection& operator=(const Collection&);
    Collection& operator=(Collection&&) noexcept;

    static std::optional<Collection> decode(const QJsonValue& value, JSONDecoding& state,
                                            const QString& path = {});
    static std::optional<Collection> fromJSON(const QByteArray& body, JSONDecoding& state);
    static std::optional<std::vector<Collection>> listFromJSON(const QByteArray& body, JSONDecoding& state);

    QJsonObject encode() const;
};

#include "drops/Drop.h"
