#pragma once

#include <functional>

// What the microphone level meter asks of the view that shows it.
class MicrophoneMonitorDelegate
{
public:
    virtual ~MicrophoneMonitorDelegate() = default;
    // The meter was clicked while sound is on and nothing was heard.
    virtual void noAudioDetected(std::function<void(bool)> completion) = 0;
    // The answer of an access request the meter started.
    virtual void microphoneAccessChanged(bool granted) = 0;
};
