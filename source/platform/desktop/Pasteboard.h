#pragma once

#include "platform/desktop/PasteboardItem.h"

#include <QList>
#include <QObject>
#include <QString>

class QMimeData;

// A place that holds objects for another part of the desktop to take.
//
// general() is the desktop clipboard (the CLIPBOARD selection). Its change count
// moves whenever the clipboard gets a new owner, our own writes included; callers
// compare counts to learn that something else was copied in the meantime.
//
// named() is a private store shared by Kivra's own processes. Each named store is
// a folder "<runtime>/kivra/<name>" ($XDG_RUNTIME_DIR, else the private temporary
// folder "kivra-<uid>"), mode 0700, holding one item at a time:
//   item.json   {"changeCount": n, "kind": "url"|"text"|"image", "url": "...", "text": "..."}
//   item.png    the image of an "image" item
//   handover/   copies of files handed over; a file address is only accepted when
//               it points inside this folder (checked on the resolved path)
// Another process (the share executable) hands an item over by taking the same
// store with named(), copying the files into handoverFolder(), calling
// clearContents() and writeItems() with one item, then opening the
// "orvane://uploadFromPasteboard" address. Writes happen under a lock file with a
// time limit and replace the files atomically, so a reader sees the old or the new
// item, never a half one.
class Pasteboard : public QObject
{
    Q_OBJECT
public:
    static inline const QString kivraPasteboardName = QStringLiteral("KivraPasteboard");

    // Process-wide instances, owned by the application object.
    static Pasteboard* general();
    static Pasteboard* named(const QString& name);

    // The clipboard flavours for items; also used to start a drag with the same
    // content a copy would give.
    static QMimeData* mimeDataFor(const QList<PasteboardItem>& items);
    static QList<PasteboardItem> itemsFrom(const QMimeData* mimeData);

    virtual QString name() const = 0;
    virtual qint64 changeCount() const = 0;
    // Empties the pasteboard and answers the new change count (-1 on failure).
    virtual qint64 clearContents() = 0;
    // Replaces the contents with the items. False when nothing was written; the
    // reason is in errorString().
    virtual bool writeItems(const QList<PasteboardItem>& items) = 0;
    virtual QList<PasteboardItem> items() const = 0;
    // Where another process copies the files it hands over through this
    // pasteboard (created on demand); empty for the general pasteboard or when
    // the folder cannot be made private.
    virtual QString handoverFolder() const { return {}; }

    bool writeText(const QString& text);
    bool writeUrl(const QUrl& url);
    bool writeUrls(const QList<QUrl>& urls);
    bool writeImage(const QImage& image);

    // The first text, all addresses, the first image.
    QString text() const;
    QList<QUrl> urls() const;
    QImage image() const;

    QString errorString() const { return m_error; }

signals:
    void changed();

protected:
    using QObject::QObject;
    void setErrorString(const QString& error) const { m_error = error; }

private:
    mutable QString m_error;
};
