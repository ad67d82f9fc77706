/*
 * Carries graphics over the clipboard as one property list holding an archive per graphic. Writing
 * goes through entryData into a pasteboard item; reading from items or MIME data ends in
 * graphicsFromEntry. That method checks the entry's size, list and element types before it builds
 * anything from them, and it returns either all the graphics or none.
 */
#include "annotate/archive/GraphicPasteboard.h"

#include "annotate/archive/ArchiveBudget.h"
#include "annotate/archive/KeyedUnarchiver.h"
#include "annotate/archive/PropertyListReader.h"
#include "annotate/archive/PropertyListWriter.h"
#include "annotate/graphics/Graphic.h"

#include <QMimeData>

QByteArray GraphicPasteboard::entryData(const QList<const Graphic*>& graphics)
{
    QVariantList archives;
    for (const Graphic* graphic : graphics) {
        if (graphic)
            archives.append(graphic->archivedData());
    }
    // Also reached when the list held nothing but null pointers, which the loop skips.
    if (archives.isEmpty())
        return {};
    return PropertyListWriter::write(archives);
}

std::vector<std::unique_ptr<Graphic>> GraphicPasteboard::graphicsFromEntry(const QByteArray& data,
                                                                           QString* error)
{
    // Gives each failure the same result: the reason in error, if wanted, and an empty vector.
    const auto refuse = [error](const QString& reason) {
        if (error)
            *error = reason;
        return std::vector<std::unique_ptr<Graphic>>();
    };
    if (data.isEmpty())
        return refuse(QStringLiteral("the entry is empty"));
    if (data.size() > KeyedUnarchiver::maximumArchiveBytes)
        return refuse(QStringLiteral("the entry is too large"));
    // One budget serves the outer list and every graphic in it, so the cost adds up over the whole
    // entry instead of starting afresh for each archive.
    ArchiveBudget budget(entryValues, KeyedUnarchiver::maximumArchiveBytes, entryPixels, entryTime);
    PropertyListReader::Limits limits;
    limits.maximumBytes = KeyedUnarchiver::maximumArchiveBytes;
    // The extra one is for the list itself: three graphics make four objects.
    limits.maximumObjects = maximumGraphics + 1;
    limits.maximumDepth = 1;
    limits.maximumDataLength = KeyedUnarchiver::maximumArchiveBytes;
    // The outer list holds only data, so it needs no strings.
    limits.maximumStringLength = 0;
    QString reason;
    const auto entry = PropertyListReader::read(data, limits, &reason, &budget);
    if (!entry)
        return refuse(reason);
    if (entry->typeId() != QMetaType::QVariantList)
        return refuse(QStringLiteral("the entry is not a list"));
    const QVariantList archives = entry->toList();
    if (archives.isEmpty() || archives.size() > maximumGraphics)
        return refuse(QStringLiteral("the entry holds %1 graphics").arg(archives.size()));
    std::vector<std::unique_ptr<Graphic>> graphics;
    graphics.reserve(static_cast<std::size_t>(archives.size()));
    for (qsizetype i = 0; i < archives.size(); ++i) {
        if (archives.at(i).typeId() != QMetaType::QByteArray)
            return refuse(QStringLiteral("entry %1 is not an archive").arg(i));
        std::unique_ptr<Graphic> graphic =
            Graphic::fromArchive(archives.at(i).toByteArray(), &budget, &reason);
        // One bad graphic refuses the entry; those already built are freed with the vector.
        if (!graphic)
            return refuse(QStringLiteral("graphic %1: %2").arg(i).arg(reason));
        // The clock is asked after each graphic because one with few values may still take long to
        // make.
        if (!budget.inTime())
            return refuse(QStringLiteral("graphic %1: %2").arg(i).arg(budget.reason()));
        graphics.push_back(std::move(graphic));
    }
    return graphics;
}

PasteboardItem GraphicPasteboard::pasteboardItem(const QList<const Graphic*>& graphics)
{
    PasteboardItem item;
    const QByteArray entry = entryData(graphics);
    // Without an entry the item stays free of this type, so readers do not find an empty one.
    if (!entry.isEmpty())
        item.setData(mimeType, entry);
    return item;
}

std::vector<std::unique_ptr<Graphic>> GraphicPasteboard::graphicsFromItems(const QList<PasteboardItem>& items)
{
    for (const PasteboardItem& item : items) {
        const auto entry = item.data().constFind(mimeType);
        // The first item with the type decides, even if its entry is refused; later items are not
        // tried.
        if (entry != item.data().constEnd())
            return graphicsFromEntry(*entry);
    }
    return {};
}

bool GraphicPasteboard::hasGraphics(const QMimeData* mimeData)
{
    return mimeData && mimeData->hasFormat(mimeType);
}

std::vector<std::unique_ptr<Graphic>> GraphicPasteboard::graphicsFromMimeData(const QMimeData* mimeData,
                                                                              QString* error)
{
    // A missing type is not reported as an error: the result is empty and error keeps its old
    // content.
    if (!hasGraphics(mimeData))
        return {};
    return graphicsFromEntry(mimeData->data(mimeType), error);
}
