/*
 * Maps the stored quality setting to a GIF frame rate and the current account's plan to a time
 * limit. Nothing is cached here: every call reads the setting or the plan again.
 */
#include "VeskRecordConstants.h"

#include "VSKAccount.h"
#include "VSKPlan.h"
#include "VeskAccountController.h"
#include "VeskPreferences.h"

int VeskRecordConstants::gifFPSForQuality(int quality)
{
    switch (quality) {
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
    return gifFPSForQuality(VeskPreferences::recordQuality());
}

qint64 VeskRecordConstants::recordingLimitSeconds(int recordingType)
{
    const std::shared_ptr<VSKAccount> account = VeskAccountController::sharedController().account();
    if (!account || !account->plan())
        return 0;
    const QVariant limit =
        recordingType == 1 ? account->plan()->gifRecordingLimit() : account->plan()->recordingLimit();
    bool ok = false;
    const qint64 seconds = limit.toLongLong(&ok);
    // Text that is no number, zero and negative limits all come back as 0.
    return ok && seconds > 0 ? seconds : 0;
}
