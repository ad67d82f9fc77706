#include "ClipboardImageReader.h"

#include <QMutex>

namespace {
QMutex& readerLock()
{
    static QMutex lock;
    return lock;
}

ClipboardImageReader::Reader& installedReader()
{
    static ClipboardImageReader::Reader reader;
    return reader;
}
} // namespace

void ClipboardImageReader::install(Reader reader)
{
    QMutexLocker locker(&readerLock());
    installedReader() = std::move(reader);
}

QImage ClipboardImageReader::read(const QImage& picture)
{
    Reader reader;
    {
        QMutexLocker locker(&readerLock());
        reader = installedReader();
    }
    return reader ? reader(picture) : picture;
}
