#include "capture/ImageSimilarity.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
constexpr int SmallWidth = 96;

// A greyscale copy of fixed width and the height the pair shares: every
// small cell is the plain average of the source pixels that fall into it,
// read straight from the 32-bit pixels in one pass. The rows of one cell row
// are summed per source column and channel first (a mask and an add per
// pixel), and the columns into their cells once per cell row: the grey of a
// cell, 77 R + 150 G + 29 B over its pixels, is the same integer either way.
std::vector<float> smallGrey(const QImage& image, int width, int height)
{
    QImage pixels = image;
    if (pixels.format() != QImage::Format_RGB32 && pixels.format() != QImage::Format_ARGB32)
        pixels = pixels.convertToFormat(QImage::Format_RGB32);
    const int sourceWidth = pixels.width();
    const int sourceHeight = pixels.height();
    // Cell x takes the source columns [firstColumn[x], firstColumn[x + 1]);
    // none when the source is narrower than the copy.
    std::vector<int> firstColumn(size_t(width) + 1, sourceWidth);
    for (int x = sourceWidth - 1; x >= 0; --x)
        firstColumn[size_t(int64_t(x) * width / sourceWidth)] = x;
    for (int x = width - 1; x >= 0; --x)
        firstColumn[size_t(x)] = std::min(firstColumn[size_t(x)], firstColumn[size_t(x) + 1]);
    std::vector<uint64_t> sums(size_t(width) * size_t(height), 0);
    std::vector<uint32_t> counts(size_t(width) * size_t(height), 0);
    // Red and blue of each column in 16-bit halves, green on its own: 256
    // rows of 255 fit before they are moved into the cells.
    constexpr int MaxGathered = 256;
    std::vector<uint32_t> redBlue(static_cast<size_t>(sourceWidth), 0);
    std::vector<uint32_t> green(static_cast<size_t>(sourceWidth), 0);
    int gathered = 0;
    const auto intoCells = [&](int row) {
        for (int x = 0; x < width; ++x) {
            uint64_t red = 0, greenSum = 0, blue = 0;
            for (int column = firstColumn[size_t(x)]; column < firstColumn[size_t(x) + 1]; ++column) {
                red += redBlue[size_t(column)] >> 16;
                blue += redBlue[size_t(column)] & 0xffffu;
                greenSum += green[size_t(column)];
            }
            const size_t cell = size_t(row) * size_t(width) + size_t(x);
            // Luma weights 0.299, 0.587, 0.114 in 1/256ths.
            sums[cell] += 77u * red + 150u * greenSum + 29u * blue;
            counts[cell] +=
                uint32_t(gathered) * uint32_t(firstColumn[size_t(x) + 1] - firstColumn[size_t(x)]);
        }
        std::fill(redBlue.begin(), redBlue.end(), 0);
        std::fill(green.begin(), green.end(), 0);
        gathered = 0;
    };
    int row = 0;
    for (int y = 0; y < sourceHeight; ++y) {
        const int rowOfY = int(int64_t(y) * height / sourceHeight);
        if (rowOfY != row || gathered == MaxGathered) {
            intoCells(row);
            row = rowOfY;
        }
        const auto* line = reinterpret_cast<const uint32_t*>(pixels.constScanLine(y));
        uint32_t* const redBlueLine = redBlue.data();
        uint32_t* const greenLine = green.data();
        for (int x = 0; x < sourceWidth; ++x) {
            redBlueLine[x] += line[x] & 0x00ff00ffu;
            greenLine[x] += (line[x] >> 8) & 0xffu;
        }
        ++gathered;
    }
    if (gathered)
        intoCells(row);
    std::vector<float> values(sums.size(), 0.0f);
    for (size_t i = 0; i < values.size(); ++i) {
        if (counts[i])
            values[i] = float(double(sums[i]) / double(counts[i]) / (256.0 * 255.0));
    }
    // A source smaller than the copy leaves cells empty: they take the
    // nearest filled cell above or to the left.
    for (size_t i = 0; i < values.size(); ++i) {
        if (counts[i])
            continue;
        if (i % size_t(width) != 0)
            values[i] = values[i - 1];
        else if (i >= size_t(width))
            values[i] = values[i - size_t(width)];
    }
    return values;
}

float meanDeviation(const std::vector<float>& values)
{
    double sum = 0;
    for (float v : values)
        sum += v;
    const double mean = sum / double(values.size());
    double deviation = 0;
    for (float v : values)
        deviation += std::abs(double(v) - mean);
    return float(deviation / double(values.size()));
}
} // namespace

float ImageSimilarity::similarity(const QImage& a, const QImage& b)
{
    if (a.isNull() || b.isNull())
        return 0;
    const double aspect = double(std::max(a.height(), b.height())) / double(std::max(a.width(), b.width()));
    const int height = std::clamp(int(std::lround(SmallWidth * aspect)), 8, 256);
    const std::vector<float> small1 = smallGrey(a, SmallWidth, height);
    const std::vector<float> small2 = smallGrey(b, SmallWidth, height);
    double difference = 0;
    for (size_t i = 0; i < small1.size(); ++i)
        difference += std::abs(double(small1[i]) - double(small2[i]));
    difference /= double(small1.size());
    // Pale pages differ little in absolute terms: the difference counts
    // against four times the contrast the strips have (at least 1/64).
    const double contrast =
        std::max({double(meanDeviation(small1)), double(meanDeviation(small2)), 1.0 / 64.0});
    const double relative = std::min(1.0, difference / (4.0 * contrast));
    return float((1.0 - relative) * 100.0);
}

float ImageSimilarity::threshold(double area)
{
    const double steps = std::floor(std::max(0.0, area - 250000.0) / 500000.0);
    return float(std::max(92.0, 97.0 - steps));
}
