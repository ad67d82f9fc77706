#include "capture/ImageSimilarity.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
constexpr int SmallWidth = 96;

// A greyscale copy of fixed width and the height the pair shares: every
// small cell is the plain average of the source pixels that fall into it,
// read straight from the 32-bit pixels in one pass.
std::vector<float> smallGrey(const QImage& image, int width, int height)
{
    QImage pixels = image;
    if (pixels.format() != QImage::Format_RGB32 && pixels.format() != QImage::Format_ARGB32)
        pixels = pixels.convertToFormat(QImage::Format_RGB32);
    const int sourceWidth = pixels.width();
    const int sourceHeight = pixels.height();
    std::vector<int> column(static_cast<size_t>(sourceWidth));
    for (int x = 0; x < sourceWidth; ++x)
        column[size_t(x)] = int(int64_t(x) * width / sourceWidth);
    std::vector<uint64_t> sums(size_t(width) * size_t(height), 0);
    std::vector<uint32_t> counts(size_t(width) * size_t(height), 0);
    std::vector<uint32_t> rowSums(static_cast<size_t>(width));
    std::vector<uint32_t> rowCounts(static_cast<size_t>(width));
    for (int y = 0; y < sourceHeight; ++y) {
        const int row = int(int64_t(y) * height / sourceHeight);
        std::fill(rowSums.begin(), rowSums.end(), 0);
        std::fill(rowCounts.begin(), rowCounts.end(), 0);
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < sourceWidth; ++x) {
            const QRgb p = line[x];
            // Luma weights 0.299, 0.587, 0.114 in 1/256ths.
            const uint32_t grey =
                (77u * uint32_t(qRed(p)) + 150u * uint32_t(qGreen(p)) + 29u * uint32_t(qBlue(p)));
            const size_t cell = size_t(column[size_t(x)]);
            rowSums[cell] += grey;
            ++rowCounts[cell];
        }
        for (int x = 0; x < width; ++x) {
            sums[size_t(row) * size_t(width) + size_t(x)] += rowSums[size_t(x)];
            counts[size_t(row) * size_t(width) + size_t(x)] += rowCounts[size_t(x)];
        }
    }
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
