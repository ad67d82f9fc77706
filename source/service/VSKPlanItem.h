#pragma once

#include "drops/VSKObject.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class VSKJSONItem;

// One plan offered for upgrade: its name, price text, store product, the
// address where it is bought, version and position among the offers. Every
// get and set is indivisible.
class VSKPlanItem : public VSKObject
{
public:
    VSKPlanItem() = default;

    // From a "purchase" item of a Collection+JSON document: its address, then
    // "label", "price", "product_id", "version" and "index" of its data (an
    // absent or null value gives the empty text), and the link "store".
    static std::shared_ptr<VSKPlanItem> initWithCollectionItem(const VSKJSONItem& item);

    QString label() const;
    void setLabel(const QString& label);
    QString price() const;
    void setPrice(const QString& price);
    QString productId() const;
    void setProductId(const QString& productId);
    QUrl storeURL() const;
    void setStoreURL(const QUrl& url);
    QString version() const;
    void setVersion(const QString& version);
    QString index() const;
    void setIndex(const QString& index);

    // "<label> - <price> - <product id> - <store address>".
    QString description() const;

    // "href", "label", "price", "productId", "storeURL", "version", "index";
    // decoding leaves a field empty when its key is missing or of another kind.
    QVariantMap toArchive() const;
    static std::shared_ptr<VSKPlanItem> fromArchive(const QVariantMap& archive);

private:
    QString m_label;
    QString m_price;
    QString m_productId;
    QUrl m_storeURL;
    QString m_version;
    QString m_index;
};
