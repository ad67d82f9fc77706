#pragma once

// Which list a drops collection or fetcher serves.
enum VeskDropsListType : unsigned
{
    VeskDropsListTypeDrops = 0,
    VeskDropsListTypeFavorites = 1,
    VeskDropsListTypeCollections = 2,
};
using VeskListType = VeskDropsListType;

// What changed in a list, carried as "action" by
// "VeskDropsUpdatedWithDropsNotification".
enum VeskDropsUpdateAction : unsigned
{
    VeskDropsUpdateActionAdded = 0,
    VeskDropsUpdateActionRemoved = 1,
    VeskDropsUpdateActionUpdated = 2,
    VeskDropsUpdateActionFavorited = 3,
    VeskDropsUpdateActionAppended = 4,
};
