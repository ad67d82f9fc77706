/*
 * Supplies the names and keys used around video edits and converts an edit's outcome to and from a
 * QVariantMap. finishedUserInfo() writes the map and errorOf() reads the error back from it.
 */
#include "video/VideoEdit.h"

const QString& VideoEdit::UserMadeEdit()
{
    // A local static is built on first use, so the name can be read even while other static
    // objects are still being set up.
    static const QString name = QStringLiteral("VideoEditMade");
    return name;
}

const QString& VideoEdit::UserRequestedTrimCut()
{
    static const QString name = QStringLiteral("UserRequestedTrimCut");
    return name;
}

const QString& VideoEdit::TrimCutCompleted()
{
    static const QString name = QStringLiteral("TrimCutCompleted");
    return name;
}

const QString& VideoEdit::VideoEditUploadBegan()
{
    static const QString name = QStringLiteral("VideoEditUploadBegan");
    return name;
}

const QString& VideoEdit::VideoEditUploadFinished()
{
    static const QString name = QStringLiteral("VideoEditUploadFinished");
    return name;
}

const QString& VideoEdit::VideoEditUploadFailed()
{
    static const QString name = QStringLiteral("VideoEditUploadFailed");
    return name;
}

const QString& VideoEdit::SuccessKey()
{
    static const QString key = QStringLiteral("success");
    return key;
}

namespace {
// The writer and the reader below share these keys, so a change here affects both alike.
const QString ErrorDomainKey = QStringLiteral("errorDomain");
const QString ErrorCodeKey = QStringLiteral("errorCode");
const QString ErrorInfoKey = QStringLiteral("errorUserInfo");
const QString ErrorDescriptionKey = QStringLiteral("errorDescription");
} // namespace

QVariantMap VideoEdit::finishedUserInfo(bool success, const std::optional<PlatformError>& error)
{
    QVariantMap info{{SuccessKey(), success}};
    // An error passed along with success is dropped, and a failure without an error leaves just
    // the success key.
    if (!success && error) {
        info.insert(ErrorDomainKey, error->domain);
        info.insert(ErrorCodeKey, error->code);
        info.insert(ErrorInfoKey, error->userInfo);
        info.insert(ErrorDescriptionKey, error->description);
    }
    return info;
}

std::optional<PlatformError> VideoEdit::errorOf(const QVariantMap& userInfo)
{
    // The domain key alone decides whether there is an error, so errorOf() returns nullopt for a
    // failure recorded without one. If the domain is present but other keys are missing, the code
    // reads as 0 and the rest as empty.
    if (!userInfo.contains(ErrorDomainKey))
        return std::nullopt;
    return PlatformError{userInfo.value(ErrorDomainKey).toString(), userInfo.value(ErrorCodeKey).toLongLong(),
                         userInfo.value(ErrorInfoKey).toMap(),
                         userInfo.value(ErrorDescriptionKey).toString()};
}
