/*
 * Holds the strings that posters and observers of the editor's notifications must share. Each
 * function builds its string once, on first call, and returns a reference to that same object
 * afterwards.
 */
#include "VideoEdit.h"

const QString& VideoEdit::UserMadeEdit()
{
    // The text differs from the function's name, so refer to it through the function, not by a
    // retyped literal.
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
