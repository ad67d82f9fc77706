#pragma once

class HLSUploader;

// Told by a live uploader when its stream is finalized, and asked by it to
// cancel the recording. Called on any thread; the live recorder base answers.
class HLSUploaderDelegate
{
public:
    virtual ~HLSUploaderDelegate() = default;

    // The last playlist upload has been requested.
    virtual void hlsUploaderDidFinalize(HLSUploader* uploader) = 0;
    // Cancel the recording. dropJustCreated is true when the drop was created
    // after the recording had been cancelled, false when the MP4 fallback
    // produced no file.
    virtual void hlsUploaderCancelRecordingDropJustCreated(HLSUploader* uploader, bool dropJustCreated) = 0;
};
