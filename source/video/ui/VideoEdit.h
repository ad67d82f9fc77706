#pragma once

#include <QString>

// The names of the notifications the video editor posts on the default
// centre while the user edits and saves a video drop.
class VideoEdit
{
public:
    VideoEdit() = delete;

    // After every applied edit; no object.
    static const QString& UserMadeEdit();
    // Just before a trim or cut job is scheduled; the drop as object.
    static const QString& UserRequestedTrimCut();
    // When an edit ended (applied or without output); the drop as object.
    static const QString& TrimCutCompleted();
    // Before the save's upload starts; no object.
    static const QString& VideoEditUploadBegan();
    // After the save's upload ended; user info "success" holds the outcome.
    static const QString& VideoEditUploadFinished();
    // A save without a drop; no object.
    static const QString& VideoEditUploadFailed();

    // The user-info key of VideoEditUploadFinished.
    static const QString& SuccessKey();
};
