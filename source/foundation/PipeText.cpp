/*
 * Turns a process's raw error output into text fit for a single message.
 */
#include "foundation/PipeText.h"

#include <QProcess>
#include <QStringDecoder>

QString PipeText::errorString(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // The decoder replaces bad bytes instead of stopping, so this flag is the only sign of them;
    // one bad byte drops the whole text.
    if (decoder.hasError())
        return {};
    const auto isLineBreak = [](QChar c) { return c == u'\n' || c == u'\r'; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isLineBreak(text.at(begin)))
        ++begin;
    while (end > begin && isLineBreak(text.at(end - 1)))
        --end;
    if (begin == end)
        return {};
    return text.mid(begin, end - begin);
}

QString PipeText::errorString(QProcess& process)
{
    return errorString(process.readAllStandardError());
}
