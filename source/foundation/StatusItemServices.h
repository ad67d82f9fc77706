#pragma once

// What code below the shell asks of the status item while uploads pack files
// or wait for them, and while a recording is processed: the indeterminate
// upload animation, back to the default state, and the recording's processing
// shown and ended. Implemented by the shell (ApplicationServices); main thread.
class StatusItemServices
{
public:
    virtual ~StatusItemServices() = default;
    virtual void showIndeterminateUploadProgress() {}
    virtual void setDefaultStatusItem() {}
    virtual void statusItemSetProcessingRecording() {}
    virtual void statusItemSetProcessingDone() {}

    static StatusItemServices& shared();
};
