#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QTransform>

#include <functional>

class Graphic;
class QPainter;

// Keeps each unchanged graphic's painting as a picture at the painter's
// transform, so a repaint blends pictures instead of stroking, filling and
// uniting paths again. A graphic is kept once it paints a second time in the
// same state: one that changes on every paint (dragged, resized) keeps painting
// live. A picture is made again when the graphic's state, the zoom or the part
// of it on screen changes, and none is kept past a memory budget.
class GraphicRasterCache
{
public:
    using Draw = std::function<void(QPainter&)>;

    // Paints `graphic` with `draw`, or its kept picture. `visible` is the part of
    // the painter's device that shows, in its logical coordinates.
    void paint(QPainter& painter, const Graphic* graphic, const QRect& visible, const Draw& draw);
    // Forgets the graphics that are no longer in `graphics`.
    void keepOnly(const QList<Graphic*>& graphics);

private:
    struct State
    {
        quint64 stamp = 0;
        QRectF bounds;
        QColor color;
        QTransform transform;
        qreal ratio = 0;

        bool operator==(const State& other) const;
    };
    struct Entry
    {
        State state;
        QRect area;
        QImage picture;
        // The picture's squares that hold anything, in its pixels: most of a
        // diagonal arrow's or a stroke's rectangle is empty, and blending the
        // empty part cost as much as the rest.
        QList<QRect> tiles;
    };
    void drop(Entry& entry);
    static QList<QRect> paintedTiles(const QImage& picture);

    QHash<const Graphic*, Entry> m_entries;
    qint64 m_bytes = 0;
};
