#pragma once

class QLabel;

// The label of an empty list ("No collections", ...): centred, not editable,
// the medium default font at 16 points in "darkColor" at 60 % opacity, sized
// by its layout.
QLabel* makeEmptyStateLabel();
