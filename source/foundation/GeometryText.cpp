/*
 * Writes points and rectangles as brace text and reads them back by picking out the numbers in
 * order, whatever stands between them. Finite values survive the round trip exactly.
 */
#include "foundation/GeometryText.h"

#include <QLocale>
#include <QRegularExpression>

#include <array>
#include <cmath>

namespace {
QString number(double value)
{
    // The shortest text that reads back as the same double.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The first N numbers of the text in order; missing (or out-of-range) ones are 0.
template <std::size_t N> std::array<double, N> numbers(const QString& text)
{
    // Accepts a sign, a bare leading or trailing decimal point and an exponent: "{.5, -2e3}" gives
    // 0.5 and -2000.
    static const QRegularExpression pattern(QStringLiteral(R"([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)"));
    std::array<double, N> values{};
    auto it = pattern.globalMatch(text);
    for (std::size_t i = 0; i < N && it.hasNext(); ++i) {
        bool ok = false;
        const double value = it.next().captured().toDouble(&ok);
        // A number too large for a double, such as 1e999, becomes 0 but keeps its place, so those
        // after it do not shift.
        values[i] = ok && std::isfinite(value) ? value : 0.0;
    }
    return values;
}
} // namespace

QString GeometryText::fromPoint(const QPointF& point)
{
    return QStringLiteral("{%1, %2}").arg(number(point.x()), number(point.y()));
}

QString GeometryText::fromRect(const QRectF& rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(number(rect.x()), number(rect.y()), number(rect.width()), number(rect.height()));
}

QPointF GeometryText::pointFromString(const QString& text)
{
    const auto v = numbers<2>(text);
    return {v[0], v[1]};
}

QRectF GeometryText::rectFromString(const QString& text)
{
    const auto v = numbers<4>(text);
    return {v[0], v[1], v[2], v[3]};
}
