/*
 * Copies a file piece by piece through a QSaveFile, so that memory use stays near one piece and
 * the target changes only at commit().
 */
#include "dropsui/client/StreamedFileCopy.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

namespace {
constexpr qint64 PieceSize = 1024 * 1024;

// Returns false in every case, so that a caller can set the reason and leave in one statement.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}
} // namespace

bool StreamedFileCopy::copy(const QString& from, const QString& to, QString* error)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("cannot read %1: %2").arg(from, source.errorString()));
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly))
        return fail(error, QStringLiteral("cannot write %1: %2").arg(to, target.errorString()));
    while (!source.atEnd()) {
        // The application waits for background work before it ends; a copy
        // into a cache is not worth keeping it that long.
        if (QCoreApplication::closingDown()) {
            target.cancelWriting();
            return fail(error, QStringLiteral("cannot write %1: the application is quitting").arg(to));
        }
        // A file of 2.5 MiB takes three rounds: 1, 1 and 0.5 MiB.
        const QByteArray piece = source.read(PieceSize);
        // An empty piece alone is no failure, as the file may have become shorter since atEnd()
        // was asked; the error state decides.
        if (piece.isEmpty() && source.error() != QFile::NoError) {
            target.cancelWriting();
            return fail(error, QStringLiteral("cannot read %1: %2").arg(from, source.errorString()));
        }
        if (target.write(piece) != piece.size()) {
            target.cancelWriting();
            return fail(error, QStringLiteral("cannot write %1: %2").arg(to, target.errorString()));
        }
        if (piece.isEmpty())
            break;
    }
    if (!target.commit())
        return fail(error, QStringLiteral("cannot write %1: %2").arg(to, target.errorString()));
    return true;
}
