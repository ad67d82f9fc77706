#pragma once

#include "foundation/PlatformError.h"

#include <QString>
#include <QVariantMap>

#include <optional>

// The names of the notifications the video editor posts on the default
// centre while the user edits and saves a video drop.
class VideoEdit
{
public:
    VideoEdit() = delete;

    // After every applied edit; the drop as object.
    static const QString& UserMadeEdit();
    // Just before a trim or cut job is scheduled; the drop as object.
    static const QString& UserRequestedTrimCut();
    // When an edit ended (applied or without output); the drop as object.
    static const QString& TrimCutCompleted();
    // Before the save's upload starts; the drop as object.
    static const QString& VideoEditUploadBegan();
    // After the save's upload ended; the drop as object, user info "success"
    // holds the outcome and, after a failure, the error's parts.
    static const QString& VideoEditUploadFinished();
    // A save without a drop; no object.
    static const QString& VideoEditUploadFailed();

    // The user-info key of VideoEditUploadFinished.
    static const QString& SuccessKey();
    // The user info of VideoEditUploadFinished, and the error it carries back.
    static QVariantMap finishedUserInfo(bool success, const std::optional<PlatformError>& error);
    static std::optional<PlatformError> errorOf(const QVariantMap& userInfo);
};
