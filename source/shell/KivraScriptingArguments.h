#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>

// What the scripting commands make of their arguments, apart from doing it.
struct KivraScriptingArguments
{
    static inline const QString UploadParameterError =
        QStringLiteral("Parameter Error: need to either file path or text to upload");
    static inline const QString NoURLError = QStringLiteral("Parameter Error: no url specified.");
    static inline const QString InvalidURLError = QStringLiteral("Parameter Error: invalid url specified.");
    // The script error number of a bad parameter.
    static constexpr int ParameterErrorNumber = -50;

    enum class Action
    {
        Fail,
        UploadText,
        UploadFile,
        ChooseFile,
        Accept
    };
    struct Decision
    {
        Action action = Action::Fail;
        QString text; // the text to upload, or the error text
        QUrl file;    // the file to upload, or where the chooser starts
    };

    // A file: an absolute path or a "file:" URL. A readable file that is not a
    // folder uploads; a missing or unreadable one or a folder opens the
    // chooser there; anything else fails.
    static Decision uploadFile(const QVariant& argument);
    // Text (a string) uploads as a text drop; anything else fails.
    static Decision uploadText(const QVariant& argument);
    // A link is only checked: text that makes a URL is accepted.
    static Decision bookmark(const QVariant& argument);
};
