#pragma once

// The states of the status item's icon.
enum VeskStatusItemState : int
{
    VeskStatusItemStateDefault = 0,
    VeskStatusItemStateError = 1,
    VeskStatusItemStateSuccess = 2,
    VeskStatusItemStateUnreachable = 3,
    VeskStatusItemStateProgress = 4,
    VeskStatusItemStateNotification = 5,
    VeskStatusItemStateIndeterminateProgress = 6,
};
