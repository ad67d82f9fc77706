#pragma once

#include "platform/desktop/Pasteboard.h"

#include <QJsonObject>

// A named pasteboard kept in a private folder (see Pasteboard.h for the layout).
// It holds one item: a file address inside the hand-over folder, a web address,
// an image or a text.
class PasteboardNamedStore : public Pasteboard
{
    Q_OBJECT
public:
    explicit PasteboardNamedStore(const QString& name, QObject* parent = nullptr);

    // Letters, digits, ".", "_" and "-", not starting with a dot.
    static bool isValidName(const QString& name);

    QString name() const override { return m_name; }
    qint64 changeCount() const override;
    qint64 clearContents() override;
    bool writeItems(const QList<PasteboardItem>& items) override;
    QList<PasteboardItem> items() const override;
    QString handoverFolder() const override;

    // The store's folder, made and checked: ours, not a link, mode 0700. Empty
    // (with errorString()) when that cannot be had.
    QString folder() const;

private:
    bool ensurePrivateFolder(const QString& path) const;
    QJsonObject readRecord() const;
    bool replaceContents(const QJsonObject& record, const QImage& image);
    bool acceptsUrl(const QUrl& url) const;

    QString m_name;
};
