#include "capture/FrameMovement.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {
constexpr quint64 FnvOffset = 1469598103934665603ULL;
constexpr quint64 FnvPrime = 1099511628211ULL;

// One 64-bit fingerprint of a row's colours: FNV-1a over its pixels taken two
// at a time (alpha left out), in four interleaved lanes so that the
// multiplications of neighbouring pixels need not wait on each other; the
// lanes fold into one at the end. Each step is one-to-one, so two rows that
// differ in one pixel never share a fingerprint.
quint64 rowHash(const quint32* pixels, int width)
{
    constexpr quint64 Colours = 0x00ffffff00ffffffULL;
    quint64 lanes[4] = {FnvOffset, FnvOffset ^ 1, FnvOffset ^ 2, FnvOffset ^ 3};
    const auto pair = [pixels](int at) {
        quint64 two;
        std::memcpy(&two, pixels + at, sizeof two);
        return two & Colours;
    };
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        lanes[0] = (lanes[0] ^ pair(x)) * FnvPrime;
        lanes[1] = (lanes[1] ^ pair(x + 2)) * FnvPrime;
        lanes[2] = (lanes[2] ^ pair(x + 4)) * FnvPrime;
        lanes[3] = (lanes[3] ^ pair(x + 6)) * FnvPrime;
    }
    for (; x + 2 <= width; x += 2)
        lanes[0] = (lanes[0] ^ pair(x)) * FnvPrime;
    if (x < width)
        lanes[1] = (lanes[1] ^ quint64(pixels[x] & 0x00ffffffu)) * FnvPrime;
    quint64 hash = lanes[0];
    for (int lane = 1; lane < 4; ++lane)
        hash = (hash ^ lanes[lane]) * FnvPrime;
    return hash;
}

std::vector<quint64> rowHashes(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::vector<quint64> hashes(size_t(rgb.height()));
    for (int y = 0; y < rgb.height(); ++y)
        hashes[size_t(y)] = rowHash(reinterpret_cast<const quint32*>(rgb.constScanLine(y)), rgb.width());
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
