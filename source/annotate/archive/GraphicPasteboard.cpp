#include "annotate/archive/GraphicPasteboard.h"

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
    if (archives.isEmpty())
        return {};
    return PropertyListWriter::write(archives);
}

std::vector<std::unique_ptr<Graphic>> GraphicPasteboard::graphicsFromEntry(const QByteArray& data)
{
    if (data.isEmpty() || data.size() > KeyedUnarchiver::maximumArchiveBytes)
        return {};
    PropertyListReader::Limits limits;
    limits.maximumBytes = KeyedUnarchiver::maximumArchiveBytes;
    limits.maximumObjects = maximumGraphics + 1;
    limits.maximumDepth = 1;
    limits.maximumDataLength = KeyedUnarchiver::maximumArchiveBytes;
    limits.maximumStringLength = 0;
    const auto entry = PropertyListReader::read(data, limits);
    if (!entry || entry->typeId() != QMetaType::QVariantList)
        return {};
    const QVariantList archives = entry->toList();
    if (archives.isEmpty() || archives.size() > maximumGraphics)
        return {};
    std::vector<std::unique_ptr<Graphic>> graphics;
    graphics.reserve(static_cast<std::size_t>(archives.size()));
    for (const QVariant& archive : archives) {
        if (archive.typeId() != QMetaType::QByteArray)
            return {};
        std::unique_ptr<Graphic> graphic = Graphic::fromArchive(archive.toByteArray());
        if (!graphic)
            return {};
        graphics.push_back(std::move(graphic));
    }
    return graphics;
}

PasteboardItem GraphicPasteboard::pasteboardItem(const QList<const Graphic*>& graphics)
{
    PasteboardItem item;
    const QByteArray entry = entryData(graphics);
    if (!entry.isEmpty())
        item.setData(mimeType, entry);
    return item;
}

std::vector<std::unique_ptr<Graphic>> GraphicPasteboard::graphicsFromItems(const QList<PasteboardItem>& items)
{
    for (const PasteboardItem& item : items) {
        const auto entry = item.data().constFind(mimeType);
        if (entry != item.data().constEnd())
            return graphicsFromEntry(*entry);
    }
    return {};
}

bool GraphicPasteboard::hasGraphics(const QMimeData* mimeData)
{
    return mimeData && mimeData->hasFormat(mimeType);
}

std::vector<std::unique_ptr<Graphic>> GraphicPasteboard::graphicsFromMimeData(const QMimeData* mimeData)
{
    if (!hasGraphics(mimeData))
        return {};
    return graphicsFromEntry(mimeData->data(mimeType));
}
