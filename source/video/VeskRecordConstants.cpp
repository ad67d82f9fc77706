/*
 * Maps a recording quality to a GIF frame rate, reading the stored setting when no quality is
 * passed.
 */
#include "video/VeskRecordConstants.h"

#include "foundation/VeskPreferences.h"

int VeskRecordConstants::gifFPS(int recordQuality)
{
    switch (recordQuality) {
    case 0:
    case 3:
        return 12;
    case 1:
        return 6;
    default:
        return 3;
    }
}

int VeskRecordConstants::gifFPS()
{
    return gifFPS(VeskPreferences::recordQuality());
}
