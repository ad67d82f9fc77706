#pragma once

#include "video/VeskTimeRange.h"
#include "video/VeskVideoJobCompletion.h"
#include "video/VeskVideoJobQueue.h"

#include <QUrl>

// Schedules trims and cuts (VeskTrimVideoJob). The edit window makes one for
// every edit and may drop it at once: the job still runs to its end.
class VeskTrimVideoJobManager
{
public:
    VeskTrimVideoJobManager();

    JobManager& manager() const { return m_queue.manager(); }

    // `fromTime` is [0, left terminal], `toTime` [right terminal, clip end], in
    // milliseconds. Returns at once; the completion gets the edited file or an
    // empty URL, once, on a background thread. The result goes to the output
    // folder, or to the temporary folder without one.
    void processVideo(const QUrl& inputVideo, VeskTimeRange fromTime, VeskTimeRange toTime, bool isCut,
                      VeskVideoJobCompletion completion, const QString& outputFolder = {});

private:
    VeskVideoJobQueue m_queue;
};
