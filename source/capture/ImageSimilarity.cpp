#include "ImageSimilarity.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
constexpr int SmallWidth = 96;

// A greyscale copy of fixed width and the height the pair shares.
std::vector<float> smallGrey(const QImage& image, int width, int height)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8)
                            .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    std::vector<float> values(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < width; ++x)
            values[size_t(y) * size_t(width) + size_t(x)] = float(line[x]) / 255.0f;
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
