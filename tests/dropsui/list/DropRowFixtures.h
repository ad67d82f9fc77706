/*
 * Gives row and list tests a delegate that writes requests down instead of acting on them, and
 * helpers that build drops and model items. A test hands the recorder to a row, clears its calls,
 * acts, and compares the list, which checks order and absence as well as content. Its flags are
 * the answers a row gets about its list, so they are set before the row asks. The drop helpers
 * build on each other: one fills in the fields, one writes a file at the drop's cache path, and
 * cachedDrop does both.
 */
#pragma once

#include "drops/VSKDrop.h"
#include "dropsui/list/VeskDropCellViewDelegate.h"
#include "dropsui/list/VeskDropsTableView.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardItemModel>
#include <QStringList>
#include <QUuid>

// What a row asked of its list, one line per call ("copyLink:slug").
class RecordingCellDelegate : public VeskDropCellViewDelegate
{
public:
    // A null drop is written as "-", so a call without a drop shows up in the comparison instead
    // of crashing the recorder.
    static QString slugOf(const VSKDropRef& drop) { return drop ? drop->slug() : QStringLiteral("-"); }

    void copyLink(const VSKDropRef& d) override { calls << QStringLiteral("copyLink:") + slugOf(d); }
    void copyContent(const VSKDropRef& d) override { calls << QStringLiteral("copyContent:") + slugOf(d); }
    void openInAnnotationMode(const VSKDropRef& d) override
    {
        calls << QStringLiteral("annotate:") + slugOf(d);
    }
    void addComment(const VSKDropRef& d) override { calls << QStringLiteral("addComment:") + slugOf(d); }
    void selectDrop(const VSKDropRef& d) override { calls << QStringLiteral("selectDrop:") + slugOf(d); }
    void moveToTrash(const VSKDropRef& d) override { calls << QStringLiteral("moveToTrash:") + slugOf(d); }
    void shareDrop(const VSKDropRef& d) override { calls << QStringLiteral("shareDrop:") + slugOf(d); }
    // Only the file's name is kept, because the cache folder differs from run to run: a retry
    // reads "createDrop:failed.png:uuid-f1".
    void createDropWithFileAndUUID(const QUrl& file, const QString& uuid) override
    {
        calls << QStringLiteral("createDrop:%1:%2").arg(QFileInfo(file.toLocalFile()).fileName(), uuid);
    }
    void removeDropFromFailedUpload(const VSKDropRef& d) override
    {
        calls << QStringLiteral("removeFailed:") + slugOf(d);
    }
    void shareWithDrop(QObject*, const VSKDropRef& d) override
    {
        calls << QStringLiteral("share:") + slugOf(d);
    }
    // A widget has no stable text, so the entry only tells whether a sender came along.
    void openSecurityModalWithDrop(QWidget* sender, const VSKDropRef& d) override
    {
        calls << QStringLiteral("security:%1:%2")
                     .arg(slugOf(d), sender ? QStringLiteral("sender") : QStringLiteral("none"));
    }
    void openCollectionModal(const VSKDropRef& d) override
    {
        calls << QStringLiteral("collections:") + slugOf(d);
    }
    void disclosureButtonClicked(QObject*) override { calls << QStringLiteral("disclosure"); }
    void renameDrop(QObject*) override { calls << QStringLiteral("renameDrop"); }
    void cancelUpload(const VSKDropRef& d) override { calls << QStringLiteral("cancelUpload:") + slugOf(d); }
    void favoriteClicked(QObject*) override { calls << QStringLiteral("favorite"); }
    // The three questions answer from the flags and leave no entry, so however often a row asks,
    // the expected lists stay the same.
    bool isViewingReadonlyCollection() const override { return readOnlyCollection; }
    bool isRenamingDrop() const override { return renaming; }
    bool isPreview() const override { return previewing; }
    void beganRenamingDrop(VeskDropCellView*) override { calls << QStringLiteral("beganRenaming"); }
    void finishedRenamingDrop() override { calls << QStringLiteral("finishedRenaming"); }
    void quickLook(const VSKDropRef& d) override { calls << QStringLiteral("quickLook:") + slugOf(d); }

    QStringList calls;
    bool readOnlyCollection = false;
    bool renaming = false;
    bool previewing = false;
};

namespace DropRows {

// A finished drop of the signed-in user with its links.
inline VSKDropRef makeDrop(const QString& name, const QString& slug = {})
{
    // Id128 gives 32 hex digits without braces or dashes; the first ten serve as a slug that
    // differs from drop to drop, so notices matched by slug do not hit the wrong one.
    const QString id = slug.isEmpty() ? QUuid::createUuid().toString(QUuid::Id128).left(10) : slug;
    VSKDropRef drop = VSKDrop::create();
    drop->setSlug(id);
    drop->setName(name);
    drop->setCreatedAt(QDateTime::currentDateTimeUtc());
    drop->setShareURL(QUrl(QStringLiteral("https://share.example.test/") + id));
    drop->setDirectURL(QUrl(QStringLiteral("https://direct.example.test/") + id + QStringLiteral("/file")));
    return drop;
}

// Puts a file into the drop's cache folder so that the drop counts as cached.
inline QUrl cache(const VSKDropRef& drop, const QByteArray& bytes = QByteArrayLiteral("content"))
{
    const QUrl file = drop->prepareCacheURL();
    QFile out(file.toLocalFile());
    if (out.open(QIODevice::WriteOnly))
        out.write(bytes);
    // Closing flushes the buffer, so the bytes are on disk before a row looks for the file.
    out.close();
    return file;
}

inline VSKDropRef cachedDrop(const QString& name, const QString& slug = {})
{
    VSKDropRef drop = makeDrop(name, slug);
    cache(drop);
    return drop;
}

// A one-column model whose rows carry drops under the table's drop role.
inline void appendDrop(QStandardItemModel& model, const VSKDropRef& drop)
{
    auto* item = new QStandardItem(drop->name());
    // The role carries the drop reference itself rather than a slug, so a reader needs no lookup.
    item->setData(QVariant::fromValue(drop), VeskDropsTableView::DropRole);
    model.appendRow(item);
}

// The caller owns the item until a model takes it; appendDrop hands its own item over at once.
inline QStandardItem* dropItem(const VSKDropRef& drop)
{
    auto* item = new QStandardItem(drop->name());
    item->setData(QVariant::fromValue(drop), VeskDropsTableView::DropRole);
    return item;
}

} // namespace DropRows
