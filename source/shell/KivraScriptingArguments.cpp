/*
 * Turns the variant a scripting command received into a Decision and performs no upload itself.
 * Each function rejects a non-string first; the caller then reads the action to learn whether the
 * text or the file field carries the result. Only uploadFile consults anything beyond its
 * argument, namely the file system.
 */
#include "shell/KivraScriptingArguments.h"

#include <QDir>
#include <QFileInfo>

namespace {
using Decision = KivraScriptingArguments::Decision;
using Action = KivraScriptingArguments::Action;

Decision fail(const QString& text)
{
    return {Action::Fail, text, {}};
}

bool isText(const QVariant& argument)
{
    return argument.typeId() == QMetaType::QString;
}
} // namespace

Decision KivraScriptingArguments::uploadFile(const QVariant& argument)
{
    if (!isText(argument))
        return fail(UploadParameterError);
    const QString text = argument.toString();
    QString path;
    if (text.startsWith(u'/')) {
        path = text;
    } else {
        const QUrl url(text, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().compare(QStringLiteral("file"), Qt::CaseInsensitive) != 0 ||
            (!url.host().isEmpty() && url.host() != QStringLiteral("localhost")))
            return fail(UploadParameterError);
        path = url.toLocalFile();
        if (!QDir::isAbsolutePath(path))
            return fail(UploadParameterError);
    }
    path = QDir::cleanPath(path);
    const QFileInfo info(path);
    if (info.exists() && info.isReadable() && !info.isDir())
        return {Action::UploadFile, {}, QUrl::fromLocalFile(info.absoluteFilePath())};
    // The path need not exist here; it only tells the chooser where to start.
    return {Action::ChooseFile, {}, QUrl::fromLocalFile(path)};
}

Decision KivraScriptingArguments::uploadText(const QVariant& argument)
{
    if (!isText(argument))
        return fail(UploadParameterError);
    return {Action::UploadText, argument.toString(), {}};
}

Decision KivraScriptingArguments::bookmark(const QVariant& argument)
{
    if (!isText(argument) || argument.toString().trimmed().isEmpty())
        return fail(NoURLError);
    const QUrl url(argument.toString().trimmed(), QUrl::StrictMode);
    // "example.com/a" has no scheme and ends here, while blank text has already failed with
    // NoURLError.
    if (!url.isValid() || url.scheme().isEmpty() || url.isRelative())
        return fail(InvalidURLError);
    return {Action::Accept, {}, url};
}
