#pragma once

#include <QString>

#include <optional>

class KivraSCKHLSManager;

// What a live screen recorder tells its owner (the recording controller).
class HLSManagerDelegate
{
public:
    virtual ~HLSManagerDelegate() = default;
    // The capture or the encoding could not start; called off the main thread.
    virtual void didFailToStartRecordingWithHlsManager(KivraSCKHLSManager* manager,
                                                       const std::optional<QString>& errorMessage) = 0;
};
