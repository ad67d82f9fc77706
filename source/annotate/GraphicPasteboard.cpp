/*
 * Detects graphics by MIME type alone, without reading the data; null MIME data counts as none.
 * The conversions to and from an entry return empty results for every input.
 */
#include "GraphicPasteboard.h"

#include "Graphic.h"

#include <QMimeData>

QByteArray GraphicPasteboard::entryData(const QList<const Graphic*>&)
{
    return {};
}
std::vector<std::unique_ptr<Graphic>> GraphicPasteboard::graphicsFromEntry(const QByteArray&)
{
    return {};
}
bool GraphicPasteboard::hasGraphics(const QMimeData* mimeData)
{
    return mimeData && mimeData->hasFormat(mimeType);
}
std::vector<std::unique_ptr<Graphic>> GraphicPasteboard::graphicsFromMimeData(const QMimeData*)
{
    return {};
}
