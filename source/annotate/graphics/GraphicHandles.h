#pragma once

#include <QMetaType>
#include <QPointF>

#include <array>

// The handle block every graphic carries: eight points copied by value, in the
// canvas's image coordinates (origin bottom left, y up). Only the first
// numberOfHandles() entries of a graphic are meaningful; the rest stay as they were.
struct GraphicHandles
{
    static constexpr int capacity = 8;

    std::array<QPointF, capacity> contents{};

    QPointF& operator[](int index) { return contents[static_cast<std::size_t>(index)]; }
    const QPointF& operator[](int index) const { return contents[static_cast<std::size_t>(index)]; }
    bool operator==(const GraphicHandles& other) const { return contents == other.contents; }
    bool operator!=(const GraphicHandles& other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(GraphicHandles)
