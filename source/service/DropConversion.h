#pragma once

#include "drops/VSKDrop.h"

#include <QList>

#include <vector>

struct Drop;

// Decoded drops of an answer as the records the lists hold, in the answer's
// order. A drop the record cannot be made from is left out.
class DropConversion
{
public:
    DropConversion() = delete;

    // At most `limit` records when a limit of 0 or more is given.
    static QList<VSKDropRef> vskDrops(const std::vector<Drop>& drops, qsizetype limit = -1);
};
