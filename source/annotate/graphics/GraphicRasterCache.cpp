/*
 * Paints graphics from kept pictures where it can and live otherwise. paint() compares the
 * graphic's present State with the one in its Entry: a difference means painting live and
 * recording the new state, a match means blending the picture, which is made at that point if it
 * is missing or covers too little. drop() releases a picture and gives its bytes back to m_bytes,
 * so an entry goes through it before it is refilled or erased.
 */
#include "annotate/graphics/GraphicRasterCache.h"

#include "annotate/graphics/Graphic.h"

#include <QPaintDevice>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {
// Antialiased edges, shadows and outlines reach a little past a graphic's
// drawing bounds.
constexpr int marginPixels = 8;
// At four bytes a pixel this allows 4,194,304 pixels, for instance 2048 by 2048.
constexpr qint64 pictureBudgetBytes = 16ll << 20;
constexpr qint64 totalBudgetBytes = 192ll << 20;
constexpr int tileSize = 32;
} // namespace

bool GraphicRasterCache::State::operator==(const State& other) const
{
    return stamp == other.stamp && bounds == other.bounds && color == other.color &&
           transform == other.transform && ratio == other.ratio;
}

void GraphicRasterCache::paint(QPainter& painter, const Graphic* graphic, const QRect& visible,
                               const Draw& draw)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const State state{graphic->changeStamp(), graphic->drawingBounds(), graphic->color(),
                      painter.combinedTransform(), ratio};
    auto entry = m_entries.find(graphic);
    if (entry == m_entries.end() || !(entry->state == state)) {
        // First paint in this state: painted live, kept if the next paint finds it unchanged.
        if (entry == m_entries.end())
            entry = m_entries.insert(graphic, Entry{});
        // The old picture shows the previous state, so it goes as the new state is recorded;
        // otherwise the next paint would find the states equal and blend it.
        drop(*entry);
        entry->state = state;
        draw(painter);
        return;
    }
    const QRect needed = state.transform.mapRect(state.bounds)
                             .toAlignedRect()
                             .adjusted(-marginPixels, -marginPixels, marginPixels, marginPixels)
                             .intersected(visible);
    if (needed.isEmpty())
        return;
    if (entry->picture.isNull() || !entry->area.contains(needed)) {
        // Dropped ahead of the budget check so that the graphic's own old bytes don't count
        // against it. Past either budget the graphic is painted live; other entries are not
        // evicted to make room.
        drop(*entry);
        const QSize pixels(int(std::ceil(needed.width() * ratio)), int(std::ceil(needed.height() * ratio)));
        const qint64 bytes = qint64(pixels.width()) * pixels.height() * 4;
        if (bytes > pictureBudgetBytes || m_bytes + bytes > totalBudgetBytes) {
            draw(painter);
            return;
        }
        QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        {
            QPainter offscreen(&picture);
            offscreen.setRenderHints(painter.renderHints());
            offscreen.translate(-needed.topLeft());
            offscreen.setTransform(state.transform, true);
            // The draw step must not paint through this same cache: an insertion could rehash
            // m_entries and leave `entry` dangling for the lines below.
            draw(offscreen);
        }
        entry->area = needed;
        entry->tiles = paintedTiles(picture);
        entry->picture = std::move(picture);
        // Rows of 32-bit pixels have no padding, so this equals the sizeInBytes() that drop()
        // subtracts later.
        m_bytes += bytes;
    }
    // Only the squares inside the painter's clip: a repaint of a small area
    // under a long stroke blends a few of its squares, not all of them.
    const QRectF clip =
        painter.hasClipping() ? state.transform.mapRect(painter.clipBoundingRect()) : QRectF();
    painter.save();
    painter.resetTransform();
    const QPointF origin = entry->area.topLeft();
    for (const QRect& tile : std::as_const(entry->tiles)) {
        // Tiles are in picture pixels, the target in logical device units. With the area at (40,
        // 10) and a ratio of 2, a 32-pixel tile at (64, 32) lands at (72, 26) and is 16 units
        // wide.
        const QRectF target(origin + QPointF(tile.topLeft()) / ratio, QSizeF(tile.size()) / ratio);
        if (clip.isNull() || clip.intersects(target))
            painter.drawImage(target.topLeft(), entry->picture, tile);
    }
    painter.restore();
}

QList<QRect> GraphicRasterCache::paintedTiles(const QImage& picture)
{
    QList<QRect> tiles;
    for (int top = 0; top < picture.height(); top += tileSize) {
        const int rows = std::min(tileSize, picture.height() - top);
        QRect run;
        for (int left = 0; left < picture.width(); left += tileSize) {
            // A picture 70 pixels wide has columns starting at 0, 32 and 64, the last one 6 pixels
            // wide.
            const QRect tile(left, top, std::min(tileSize, picture.width() - left), rows);
            bool painted = false;
            for (int y = tile.top(); y <= tile.bottom() && !painted; ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
                for (int x = tile.left(); x <= tile.right(); ++x)
                    if (qAlpha(line[x]) != 0) {
                        painted = true;
                        break;
                    }
            }
            // Painted squares side by side make one rectangle: fewer, larger blends.
            if (painted && run.isValid() && run.right() + 1 == tile.left()) {
                run = run.united(tile);
                continue;
            }
            if (run.isValid())
                tiles << run;
            run = painted ? tile : QRect();
        }
        if (run.isValid())
            tiles << run;
    }
    return tiles;
}

void GraphicRasterCache::keepOnly(const QList<Graphic*>& graphics)
{
    if (m_entries.isEmpty())
        return;
    const QSet<const Graphic*> current(graphics.cbegin(), graphics.cend());
    for (auto entry = m_entries.begin(); entry != m_entries.end();) {
        // Keys are compared as addresses and not followed, so a graphic that has already been
        // deleted can still be forgotten here.
        if (current.contains(entry.key())) {
            ++entry;
            continue;
        }
        drop(*entry);
        entry = m_entries.erase(entry);
    }
}

void GraphicRasterCache::drop(Entry& entry)
{
    if (!entry.picture.isNull())
        m_bytes -= qint64(entry.picture.sizeInBytes());
    entry.picture = QImage();
    entry.area = QRect();
    entry.tiles.clear();
}
