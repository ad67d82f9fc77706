#pragma once

#include <QtGlobal>

#include <algorithm>
#include <set>

// Sets of positions in a list, in ascending order.
using IndexSet = std::set<qsizetype>;

// A copy of the set with the index added.
inline IndexSet indexSetByAddingIndex(const IndexSet& indexes, qsizetype index)
{
    IndexSet copy = indexes;
    copy.insert(index);
    return copy;
}

// The positions of the list's elements that the collection contains (compared
// with ==); every position of an element that occurs more than once.
template <typename List, typename Collection>
IndexSet indexSetOfObjects(const List& list, const Collection& collection)
{
    IndexSet positions;
    qsizetype position = 0;
    for (const auto& element : list) {
        if (std::find(std::begin(collection), std::end(collection), element) != std::end(collection))
            positions.insert(position);
        ++position;
    }
    return positions;
}
