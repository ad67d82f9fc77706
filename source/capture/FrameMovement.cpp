#include "capture/FrameMovement.h"

#include <QCryptographicHash>

#include <cstdlib>
#include <limits>
#include <vector>

namespace {
// One 64-bit fingerprint per row.
std::vector<quint64> rowHashes(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::vector<quint64> hashes(size_t(rgb.height()));
    const qsizetype bytes = qsizetype(rgb.width()) * 4;
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* line = rgb.constScanLine(y);
        quint64 hash = 1469598103934665603ULL; // FNV-1a over the row's pixels
        const auto* words = reinterpret_cast<const quint32*>(line);
        for (qsizetype x = 0; x < bytes / 4; ++x) {
            hash ^= quint64(words[x] & 0x00ffffffu);
            hash *= 1099511628211ULL;
        }
        hashes[size_t(y)] = hash;
    }
    return hashes;
}
} // namespace

std::optional<int> FrameMovement::measure(const QImage& older, const QImage& newer, int expected,
                                          int maxShift)
{
    if (older.isNull() || newer.isNull() || older.size() != newer.size())
        return std::nullopt;
    const int height = older.height();
    if (maxShift < 0 || maxShift > height - 8)
        maxShift = std::max(0, height - std::max(8, height / 8));
    const std::vector<quint64> a = rowHashes(older);
    const std::vector<quint64> b = rowHashes(newer);

    int best = -1;
    int bestMismatches = std::numeric_limits<int>::max();
    for (int shift = 0; shift <= maxShift; ++shift) {
        const int overlap = height - shift;
        // A caret or a small animation: a few rows may differ.
        const int tolerance = std::max(24, overlap / 8);
        int mismatches = 0;
        for (int row = 0; row < overlap && mismatches <= tolerance; ++row)
            mismatches += b[size_t(row)] != a[size_t(row + shift)];
        if (mismatches > tolerance)
            continue;
        if (mismatches < bestMismatches ||
            (mismatches == bestMismatches && std::abs(shift - expected) < std::abs(best - expected))) {
            best = shift;
            bestMismatches = mismatches;
        }
    }
    if (best < 0)
        return std::nullopt;
    return best;
}
