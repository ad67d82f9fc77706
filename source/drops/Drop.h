#pragma once

#include "drops/OrganizationRetention.h"
#include "drops/Security.h"
#include "foundation/JSONDecoding.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

struct Collection;

// One drop as the newer API describes it: an element of a page of drops or
// favourites, a single drop, the answer to an upload's completion, or an
// element of a collection's "items". Each field bears its JSON key as its name
// and the fields are read in this order. A required key must be present and
// not null; an optional field is absent when its key is missing or null; a
// present value of the wrong kind fails the drop, and with it everything that
// holds it. Unknown keys are ignored.
//
// The record is transient: the service client turns it into a VSKDrop
// (VSKDropMapping) and nothing else keeps it.
struct Drop
{
    QString slug;
    std::optional<QString> name;
    QString created_at;
    QString updated_at;
    std::optional<QString> item_type;
    quint64 view_counter = 0;
    std::optional<QString> content_url;
    std::optional<QString> disabled_reason;
    QUrl remote_url;
    std::optional<bool> onboarding;
    std::optional<bool> isFailedUpload;
    QString source;
    QString thumbnail_url;
    std::vector<Collection> collections;
    std::optional<QString> download_url;
    std::optional<QString> embed_url;
    bool favorite = false;
    QUrl share_url;
    std::optional<Security> security;
    std::optional<QString> checksum;
    std::optional<bool> has_security;
    std::optional<std::vector<Drop>> items;
    qint64 user_id = 0;
    std::optional<QString> uuid;
    std::optional<OrganizationRetention> organization;

    Drop();
    ~Drop();
    Drop(const Drop&);
    Drop(Drop&&) noexcept;
    Drop& operator=(const Drop&);
    Drop& operator=(Drop&&) noexcept;

    // The address of the content file: "content_url" with its percent escapes
    // removed and encoded again with the URL-query set. Nothing when the key is
    // absent, when it holds a malformed escape or when the result is no address.
    std::optional<QUrl> contentURL() const;

    // One drop from a JSON value; `path` is where that value lies in the answer
    // and prefixes the path of a failure.
    static std::optional<Drop> decode(const QJsonValue& value, JSONDecoding& state, const QString& path = {});
    // A whole answer body: one drop object, or an array of them (a page).
    static std::optional<Drop> fromJSON(const QByteArray& body, JSONDecoding& state);
    static std::optional<std::vector<Drop>> listFromJSON(const QByteArray& body, JSONDecoding& state);

    // The keys of the present fields, required ones always; absent optional
    // fields are left out, not written as null.
    QJsonObject encode() const;
};

#include "drops/Collection.h"
