#include "foundation/ui/images/ImageFilters.h"

#include <QColorSpace>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace {

// Normalised weights of a Gaussian of standard deviation `radius`, from -reach
// to +reach with reach = ceil(3 × radius); one weight for a radius below 0.01.
// The radius is taken as the picture's longest side at most.
std::vector<float> gaussianWeights(double radius, int longestSide)
{
    if (!(radius >= 0.01))
        return {1.0F};
    // Wider blurs leave nothing to tell apart; the cap bounds the work.
    radius = std::min(radius, double(std::max(longestSide, 1)));
    const int reach = int(std::ceil(3.0 * radius));
    std::vector<float> weights(static_cast<size_t>(2 * reach + 1));
    double total = 0;
    for (int k = -reach; k <= reach; ++k) {
        const double weight = std::exp(-double(k) * k / (2.0 * radius * radius));
        weights[size_t(k + reach)] = float(weight);
        total += weight;
    }
    for (float& weight : weights)
        weight = float(weight / total);
    return weights;
}

int clampIndex(qint64 index, int size)
{
    return int(std::clamp<qint64>(index, 0, size - 1));
}

QRgb packed(const float* channels)
{
    // Rounded half away from zero (as lround), inline: below 254.5 the sum
    // with 0.5 stays in the value's binade, so it is exact and truncates right.
    const auto channel = [](float value) {
        if (!(value >= 0.5F)) // NaN too
            return 0U;
        return value >= 254.5F ? 255U : uint(value + 0.5F);
    };
    return (channel(channels[3]) << 24) | (channel(channels[2]) << 16) | (channel(channels[1]) << 8) |
           channel(channels[0]);
}

// Adds weight × pixel to the four channel sums (blue, green, red, alpha).
inline void accumulate(float* sums, QRgb pixel, float weight)
{
    sums[0] += weight * float(pixel & 0xff);
    sums[1] += weight * float((pixel >> 8) & 0xff);
    sums[2] += weight * float((pixel >> 16) & 0xff);
    sums[3] += weight * float(pixel >> 24);
}

// Runs work(first, end) over the rows [0, rows), on several threads when the
// work (multiply-adds) pays for them; returns when every part is done.
void forRowRanges(int rows, qint64 cost, const std::function<void(int, int)>& work)
{
    constexpr qint64 costPerThread = 500'000;
    constexpr int maxThreads = 8;
    const int parts = int(std::clamp<qint64>(
        std::min<qint64>({cost / costPerThread, rows / 16, QThread::idealThreadCount(), maxThreads}), 1,
        maxThreads));
    std::vector<std::jthread> workers;
    workers.reserve(size_t(parts - 1));
    for (int i = 1; i < parts; ++i)
        workers.emplace_back(work, int(qint64(rows) * i / parts), int(qint64(rows) * (i + 1) / parts));
    work(0, int(qint64(rows) / parts));
}

// The pixels one axis of a blur at `position` reads, with their weights: taps
// past an edge add their weight to the edge pixel, so the work never exceeds
// the image's length however wide the blur.
struct Tap
{
    int index;
    float weight;
};
std::vector<Tap> axisTaps(const std::vector<float>& weights, qint64 position, int length)
{
    const qint64 reach = qint64(weights.size() / 2);
    const qint64 first = std::clamp<qint64>(position - reach, 0, length - 1);
    const qint64 last = std::clamp<qint64>(position + reach, 0, length - 1);
    if (first == last)
        return {{int(first), 1.0F}};
    // below[j]: the weights of the taps before tap j, taps numbered from -reach.
    std::vector<double> below(weights.size() + 1, 0.0);
    for (size_t j = 0; j < weights.size(); ++j)
        below[j + 1] = below[j] + weights[j];
    const auto sumBelow = [&](qint64 j) { return below[size_t(std::clamp<qint64>(j, 0, 2 * reach + 1))]; };
    std::vector<Tap> taps;
    taps.reserve(size_t(last - first + 1));
    for (qint64 index = first; index <= last; ++index) {
        double weight = 0;
        if (index == 0)
            weight = sumBelow(reach - position + 1); // every tap at or before pixel 0
        else if (index == length - 1)
            weight = below.back() - sumBelow(reach + index - position); // every tap at or past the end
        else
            weight = weights[size_t(index - position + reach)];
        taps.push_back({int(index), float(weight)});
    }
    return taps;
}

// The blurred colour at pixel (x, y), which may lie outside the image.
QRgb blurredAt(const QImage& image, const std::vector<float>& weights, qint64 x, qint64 y)
{
    const std::vector<Tap> columns = axisTaps(weights, x, image.width());
    const std::vector<Tap> rows = axisTaps(weights, y, image.height());
    float sums[4] = {0, 0, 0, 0};
    for (const Tap& rowTap : rows) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(rowTap.index));
        float rowSums[4] = {0, 0, 0, 0};
        for (const Tap& columnTap : columns)
            accumulate(rowSums, row[columnTap.index], columnTap.weight);
        for (int channel = 0; channel < 4; ++channel)
            sums[channel] += rowTap.weight * rowSums[channel];
    }
    return packed(sums);
}

// The grid index of every pixel along one axis of `length` pixels, for cells of
// `cell` pixels whose lines run through the middle of the axis.
std::vector<qint64> cellIndices(int length, double cell)
{
    const double middle = length * 0.5;
    std::vector<qint64> indices(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        indices[size_t(i)] = qint64(std::floor((i + 0.5 - middle) / cell));
    return indices;
}

// The pixel that holds the middle of cell `index`.
qint64 cellMiddlePixel(qint64 index, int length, double cell)
{
    return qint64(std::floor(length * 0.5 + (double(index) + 0.5) * cell));
}

} // namespace

QImage ImageFilters::withFilterFormat(const QImage& image)
{
    if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied)
        return image;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage ImageFilters::gaussianBlurred(const QImage& image, double radius)
{
    if (image.isNull())
        return {};
    const QImage source = withFilterFormat(image);
    const std::vector<float> weights = gaussianWeights(radius, std::max(image.width(), image.height()));
    if (weights.size() == 1)
        return source;
    const int reach = int(weights.size() / 2);
    const int width = source.width();
    const int height = source.height();

    // Rows are independent in each pass: large pictures share them out.
    const qint64 cost = qint64(width) * height * qint64(weights.size());

    // Across: each row, padded with copies of its edge pixels, into float sums.
    std::vector<float> across(size_t(width) * size_t(height) * 4);
    forRowRanges(height, cost, [&](int first, int end) {
        std::vector<QRgb> padded(static_cast<size_t>(width + 2 * reach));
        for (int y = first; y < end; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
            for (int i = 0; i < width + 2 * reach; ++i)
                padded[size_t(i)] = row[clampIndex(i - reach, width)];
            float* out = &across[size_t(y) * size_t(width) * 4];
            for (int x = 0; x < width; ++x) {
                float sums[4] = {0, 0, 0, 0};
                const QRgb* window = &padded[size_t(x)];
                for (size_t k = 0; k < weights.size(); ++k)
                    accumulate(sums, window[k], weights[k]);
                std::copy_n(sums, 4, out + size_t(x) * 4);
            }
        }
    });

    // Down: each output row sums the rows around it, edge rows repeated.
    QImage result(width, height, source.format());
    if (result.isNull())
        return {};
    // (Written through one pointer taken here: scanLine() may detach, which no two threads may do.)
    uchar* const bits = result.bits();
    const qsizetype stride = result.bytesPerLine();
    forRowRanges(height, cost, [&](int first, int end) {
        std::vector<float> sums(static_cast<size_t>(width) * 4);
        for (int y = first; y < end; ++y) {
            std::fill(sums.begin(), sums.end(), 0.0F);
            for (int k = -reach; k <= reach; ++k) {
                const float weight = weights[size_t(k + reach)];
                const float* row = &across[size_t(clampIndex(y + k, height)) * size_t(width) * 4];
                for (size_t i = 0; i < sums.size(); ++i)
                    sums[i] += weight * row[i];
            }
            auto* out = reinterpret_cast<QRgb*>(bits + y * stride);
            for (int x = 0; x < width; ++x)
                out[x] = packed(&sums[size_t(x) * 4]);
        }
    });
    result.setDevicePixelRatio(image.devicePixelRatio());
    result.setColorSpace(image.colorSpace());
    return result;
}

QImage ImageFilters::pixellated(const QImage& image, double blurRadius, double cellSize)
{
    if (image.isNull())
        return {};
    const QImage source = withFilterFormat(image);
    const double cell = std::isfinite(cellSize) ? std::max(cellSize, 1.0) : 1.0;
    const std::vector<float> weights = gaussianWeights(blurRadius, std::max(image.width(), image.height()));
    const int width = source.width();
    const int height = source.height();
    const std::vector<qint64> columns = cellIndices(width, cell);
    const std::vector<qint64> rows = cellIndices(height, cell);

    QImage result(width, height, source.format());
    if (result.isNull())
        return {};
    std::vector<QRgb> line(static_cast<size_t>(width));
    int y = 0;
    while (y < height) {
        const qint64 cellRow = rows[size_t(y)];
        const qint64 middleY = cellMiddlePixel(cellRow, height, cell);
        // One line of cell colours, copied to every row of this cell row.
        int x = 0;
        while (x < width) {
            const qint64 cellColumn = columns[size_t(x)];
            const QRgb colour = blurredAt(source, weights, cellMiddlePixel(cellColumn, width, cell), middleY);
            const int start = x;
            while (x < width && columns[size_t(x)] == cellColumn)
                ++x;
            std::fill(line.begin() + start, line.begin() + x, colour);
        }
        const int firstRow = y;
        while (y < height && rows[size_t(y)] == cellRow)
            ++y;
        for (int row = firstRow; row < y; ++row)
            std::copy(line.begin(), line.end(), reinterpret_cast<QRgb*>(result.scanLine(row)));
    }
    result.setDevicePixelRatio(image.devicePixelRatio());
    result.setColorSpace(image.colorSpace());
    return result;
}

QImage ImageFilters::cropped(const QImage& image, const QRect& rect)
{
    const QRect inside = rect.intersected(image.rect());
    if (image.isNull() || inside.isEmpty())
        return {};
    return image.copy(inside);
}
