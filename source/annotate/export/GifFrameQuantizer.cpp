/*
 * Turns one frame into a palette and one index per pixel. count gathers the distinct colours in a
 * hash table; with 256 or fewer, their order of arrival already is the palette. Otherwise
 * cutPalette splits the colours into boxes and averages each, nearest maps every counted colour to
 * a palette entry, and writeIndexes walks the pixels again. The steps share the member tables, so
 * their order is fixed, and m_index changes meaning on the way: first order of arrival, then
 * palette index.
 */
#include "annotate/export/GifFrameQuantizer.h"

#include <algorithm>
#include <array>

namespace {
// Dropping the alpha byte also keeps opaque white, 0xffffffff, from being taken for the Empty key.
constexpr uint32_t ExactMask = 0x00ffffffu;
// Five bits a channel; a reduced colour stands for the middle of its cell.
constexpr uint32_t ReducedMask = 0x00f8f8f8u;
// The mask clears the low three bits and this sets the highest of them: 0x9d becomes 0x98, then
// 0x9c, the middle of 0x98 to 0x9f.
constexpr uint32_t ReducedMiddle = 0x00040404u;
constexpr uint32_t Opaque = 0xff000000u;

// Axis 0 is red, 1 green and 2 blue, by shifts of 16, 8 and 0.
int channel(uint32_t rgb, int axis)
{
    return int((rgb >> (16 - 8 * axis)) & 0xff);
}

// Squared, without a root, as only the order matters; the largest value is 3 * 255 * 255 = 195075.
int distance(uint32_t a, uint32_t b)
{
    int sum = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const int d = channel(a, axis) - channel(b, axis);
        sum += d * d;
    }
    return sum;
}
} // namespace

GifFrameQuantizer::GifFrameQuantizer()
    : m_keys(TableSize, Empty), m_counts(TableSize, 0), m_index(TableSize, 0)
{
    m_used.reserve(MaxExactColours);
    m_colours.reserve(MaxExactColours);
    m_byGreen.reserve(PaletteSize);
}

// m_index needs no reset, because count writes it whenever it fills an empty slot.
void GifFrameQuantizer::clear()
{
    for (const uint32_t slot : m_used) {
        m_keys[slot] = Empty;
        m_counts[slot] = 0;
    }
    m_used.clear();
}

bool GifFrameQuantizer::count(const QImage& frame, uint32_t mask, uint8_t* indexes, qsizetype indexStride)
{
    clear();
    // Neighbouring pixels are often alike: a run of one colour is looked up
    // once. While the frame has shown no more colours than a palette holds,
    // each pixel's index is its colour's place in the order they came.
    uint32_t last = Empty;
    // Not used as it stands: no masked colour equals Empty, so the first pixel is looked up.
    uint32_t lastSlot = 0;
    const int width = frame.width();
    const int height = frame.height();
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(frame.constScanLine(y));
        uint8_t* out = indexes + y * indexStride;
        for (int x = 0; x < width; ++x) {
            const uint32_t rgb = row[x] & mask;
            if (rgb != last) {
                lastSlot = slotOf(rgb);
                if (m_keys[lastSlot] == Empty) {
                    // Stops at the 32769th colour with the table partly filled; the next count
                    // clears it.
                    if (m_used.size() == size_t(MaxExactColours))
                        return false;
                    m_keys[lastSlot] = rgb;
                    // Wraps from the 257th colour on, which gets 0 again. quantize then replaces
                    // both these values and the indexes written from them.
                    m_index[lastSlot] = uint8_t(m_used.size());
                    m_used.push_back(lastSlot);
                }
                last = rgb;
            }
            ++m_counts[lastSlot];
            out[x] = m_index[lastSlot];
        }
    }
    return true;
}

int GifFrameQuantizer::quantize(const QImage& frame, uint8_t* indexes, qsizetype indexStride,
                                uint32_t* palette)
{
    std::fill(palette, palette + PaletteSize, Opaque);
    uint32_t mask = ExactMask;
    if (!count(frame, mask, indexes, indexStride)) {
        mask = ReducedMask;
        // Cannot fail: five bits a channel allow 32 * 32 * 32 = 32768 colours, just the limit.
        count(frame, mask, indexes, indexStride);
    }
    // A reduced frame can drop to 256 colours or fewer; its palette then holds cell middles.
    const uint32_t middle = mask == ReducedMask ? ReducedMiddle : 0;
    if (m_used.size() <= size_t(PaletteSize)) {
        // Few enough colours: each keeps its exact value, and the indexes are
        // already written.
        for (size_t i = 0; i < m_used.size(); ++i)
            palette[i] = Opaque | m_keys[m_used[i]] | middle;
        return int(m_used.size());
    }
    m_colours.clear();
    for (const uint32_t slot : m_used)
        m_colours.push_back({m_keys[slot] | middle, m_counts[slot]});
    const int colours = cutPalette(palette);
    // Working per distinct colour, not per pixel, keeps the palette search short. The slots must
    // be remapped before writeIndexes reads them.
    for (const uint32_t slot : m_used)
        m_index[slot] = nearest(m_keys[slot] | middle, palette);
    writeIndexes(frame, mask, indexes, indexStride);
    return colours;
}

// The range must not be empty, as the spread divides by its weight. Spread is the weighted sum of
// squared distances from the mean: two pixels of 10 and one of 40 give 1800 - 60 * 60 / 3 = 600.
// The error adds up the three channels, while the axis is the one with the largest spread.
GifFrameQuantizer::Box GifFrameQuantizer::measure(int begin, int end) const
{
    double weight = 0;
    std::array<double, 3> sum{};
    std::array<double, 3> squares{};
    for (int i = begin; i < end; ++i) {
        const double w = m_colours[size_t(i)].count;
        weight += w;
        for (int axis = 0; axis < 3; ++axis) {
            const double value = channel(m_colours[size_t(i)].rgb, axis);
            sum[size_t(axis)] += w * value;
            squares[size_t(axis)] += w * value * value;
        }
    }
    Box box{begin, end, 0, 0};
    double widest = -1;
    for (int axis = 0; axis < 3; ++axis) {
        const double spread =
            std::max(0.0, squares[size_t(axis)] - sum[size_t(axis)] * sum[size_t(axis)] / weight);
        box.error += spread;
        if (spread > widest) {
            widest = spread;
            box.axis = axis;
        }
    }
    // A single colour cannot be split, and rounding might otherwise leave it a tiny error.
    if (end - begin < 2)
        box.error = 0;
    return box;
}

void GifFrameQuantizer::split(std::vector<Box>& boxes, int which)
{
    // A copy, since the entry is overwritten below before box.end is read for the second half.
    const Box box = boxes[size_t(which)];
    // The weighted median of the box along its widest channel, found through
    // a count of that channel's 256 values.
    std::array<uint64_t, 256> counts{};
    uint64_t total = 0;
    int highest = 0;
    for (int i = box.begin; i < box.end; ++i) {
        const int value = channel(m_colours[size_t(i)].rgb, box.axis);
        counts[size_t(value)] += m_colours[size_t(i)].count;
        total += m_colours[size_t(i)].count;
        highest = std::max(highest, value);
    }
    int median = 0;
    for (uint64_t below = 0; median < 255; ++median) {
        below += counts[size_t(median)];
        if (2 * below >= total)
            break;
    }
    // Both halves keep at least one colour: the box spreads along this channel.
    const bool upToMedian = median < highest;
    const auto first = m_colours.begin() + box.begin;
    // Reorders colours inside this box only, so the ranges of the other boxes stay valid.
    const auto cut = std::partition(first, m_colours.begin() + box.end, [&](const Colour& colour) {
        const int value = channel(colour.rgb, box.axis);
        return upToMedian ? value <= median : value < median;
    });
    const int middle = int(cut - m_colours.begin());
    boxes[size_t(which)] = measure(box.begin, middle);
    boxes.push_back(measure(middle, box.end));
}

int GifFrameQuantizer::cutPalette(uint32_t* palette)
{
    std::vector<Box> boxes;
    boxes.reserve(PaletteSize);
    boxes.push_back(measure(0, int(m_colours.size())));
    // Splits the box with the largest error until there are 256 boxes or none has an error left.
    while (boxes.size() < size_t(PaletteSize)) {
        int widest = -1;
        for (size_t i = 0; i < boxes.size(); ++i)
            if (boxes[i].error > 0 && (widest < 0 || boxes[i].error > boxes[size_t(widest)].error))
                widest = int(i);
        if (widest < 0)
            break;
        split(boxes, widest);
    }
    // Each palette colour is the weighted mean of its box.
    m_byGreen.clear();
    for (size_t b = 0; b < boxes.size(); ++b) {
        uint64_t weight = 0;
        std::array<uint64_t, 3> sum{};
        for (int i = boxes[b].begin; i < boxes[b].end; ++i) {
            const Colour& colour = m_colours[size_t(i)];
            weight += colour.count;
            for (int axis = 0; axis < 3; ++axis)
                sum[size_t(axis)] += uint64_t(channel(colour.rgb, axis)) * colour.count;
        }
        uint32_t rgb = 0;
        // Adding half the weight rounds to the nearest value: a sum of 50 over 3 pixels gives 51 /
        // 3 = 17.
        for (int axis = 0; axis < 3; ++axis)
            rgb |= uint32_t((sum[size_t(axis)] + weight / 2) / weight) << (16 - 8 * axis);
        palette[b] = Opaque | rgb;
        m_byGreen.emplace_back(channel(rgb, 1), uint8_t(b));
    }
    std::sort(m_byGreen.begin(), m_byGreen.end());
    return int(boxes.size());
}

// Needs m_byGreen as cutPalette left it, sorted and not empty.
uint8_t GifFrameQuantizer::nearest(uint32_t rgb, const uint32_t* palette) const
{
    // Outwards from the colour's green in the palette sorted by green, until
    // the green alone is farther than the best so far.
    const int green = channel(rgb, 1);
    const auto start =
        std::lower_bound(m_byGreen.begin(), m_byGreen.end(), std::make_pair(green, uint8_t(0)));
    int best = 1 << 30;
    uint8_t bestIndex = 0;
    const auto consider = [&](const std::pair<int, uint8_t>& entry) {
        const int gap = entry.first - green;
        // The green gap squared is never more than the full distance. With a best of 25, an entry
        // 5 greens away cannot win, nor can those beyond it.
        if (gap * gap >= best)
            return false;
        const int d = distance(rgb, palette[entry.second]);
        if (d < best) {
            best = d;
            bestIndex = entry.second;
        }
        return true;
    };
    for (auto up = start; up != m_byGreen.end() && consider(*up); ++up) {
    }
    for (auto down = start; down != m_byGreen.begin() && consider(*(down - 1)); --down) {
    }
    return bestIndex;
}

// The mask must be the one last counted with, so that each lookup finds a filled slot.
void GifFrameQuantizer::writeIndexes(const QImage& frame, uint32_t mask, uint8_t* indexes,
                                     qsizetype indexStride) const
{
    const int width = frame.width();
    const int height = frame.height();
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(frame.constScanLine(y));
        uint8_t* out = indexes + y * indexStride;
        uint32_t last = Empty;
        uint8_t index = 0;
        for (int x = 0; x < width; ++x) {
            const uint32_t rgb = row[x] & mask;
            if (rgb != last) {
                last = rgb;
                index = m_index[slotOf(rgb)];
            }
            out[x] = index;
        }
    }
}
