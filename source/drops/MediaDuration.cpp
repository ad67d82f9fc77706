/*
 * Finds a movie's running time by walking the file's boxes. The search goes through the top level
 * for "moov", then through that box's content for "mvhd", skipping from one box's end to the next
 * without reading what lies between. The time scale and duration are then taken from fixed offsets
 * in the header. A malformed box on the way ends the search with no result.
 */
#include "drops/MediaDuration.h"

#include <QFile>
#include <QtEndian>

namespace {
// Bounds each findBox call, so a file made of very many tiny boxes cannot keep it busy.
constexpr int MostBoxes = 4096;

struct Box
{
    QByteArray type;
    qint64 start = 0; // first byte of the box's content
    qint64 end = 0;   // first byte after the box
};

// The box at `offset`, which must end by `limit`.
std::optional<Box> readBox(QFile& file, qint64 offset, qint64 limit)
{
    if (offset + 8 > limit || !file.seek(offset))
        return std::nullopt;
    const QByteArray head = file.read(8);
    if (head.size() != 8)
        return std::nullopt;
    // The size counts the header too: a box at offset 100 with size 32 has its content from 108 to
    // 132. Size 1 means a 64-bit size follows, making the header 16 bytes; size 0 means the box
    // runs to the limit.
    quint64 size = qFromBigEndian<quint32>(head.constData());
    qint64 start = offset + 8;
    if (size == 1) {
        const QByteArray large = file.read(8);
        if (large.size() != 8)
            return std::nullopt;
        size = qFromBigEndian<quint64>(large.constData());
        start += 8;
    } else if (size == 0) {
        size = quint64(limit - offset);
    }
    // A size below the header's length would let the walk stand still or go backwards; one beyond
    // the limit would leave the enclosing box. Passing both also makes the cast to qint64 below
    // fit.
    if (size < quint64(start - offset) || size > quint64(limit - offset))
        return std::nullopt;
    return Box{head.mid(4, 4), start, offset + qint64(size)};
}

std::optional<Box> findBox(QFile& file, qint64 from, qint64 to, const QByteArray& type)
{
    qint64 offset = from;
    for (int count = 0; count < MostBoxes && offset < to; ++count) {
        const auto box = readBox(file, offset, to);
        if (!box)
            return std::nullopt;
        if (box->type == type)
            return box;
        offset = box->end;
    }
    return std::nullopt;
}
} // namespace

std::optional<double> MediaDuration::secondsOfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto movie = findBox(file, 0, file.size(), QByteArrayLiteral("moov"));
    if (!movie)
        return std::nullopt;
    const auto header = findBox(file, movie->start, movie->end, QByteArrayLiteral("mvhd"));
    if (!header || !file.seek(header->start))
        return std::nullopt;
    // 32 bytes reach the end of the duration in the longer, version 1 layout; version 0 needs 20.
    const QByteArray content = file.read(qMin<qint64>(header->end - header->start, 32));
    if (content.isEmpty())
        return std::nullopt;
    quint32 timescale = 0;
    quint64 duration = 0;
    // The first byte is the version. Version 1 has 64-bit times before the time scale, which moves
    // it from byte 12 to byte 20.
    if (content.at(0) == 1) {
        if (content.size() < 32)
            return std::nullopt;
        timescale = qFromBigEndian<quint32>(content.constData() + 20);
        duration = qFromBigEndian<quint64>(content.constData() + 24);
    } else {
        if (content.size() < 20)
            return std::nullopt;
        timescale = qFromBigEndian<quint32>(content.constData() + 12);
        duration = qFromBigEndian<quint32>(content.constData() + 16);
    }
    if (timescale == 0)
        return std::nullopt;
    // A duration of 9000 at a time scale of 600 gives 15 seconds.
    return double(duration) / double(timescale);
}
