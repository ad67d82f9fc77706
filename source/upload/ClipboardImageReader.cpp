/*
 * Keeps one process-wide reader; read() runs it, or returns the picture unchanged when none is
 * set.
 */
#include "upload/ClipboardImageReader.h"

#include "platform/GuardedValue.h"

namespace {
GuardedValue<ClipboardImageReader::Reader>& installedReader()
{
    static GuardedValue<ClipboardImageReader::Reader> reader;
    return reader;
}
} // namespace

void ClipboardImageReader::install(Reader reader)
{
    installedReader().set(std::move(reader));
}

QImage ClipboardImageReader::read(const QImage& picture)
{
    // A local copy, so a later install() cannot swap the reader mid-call.
    const Reader reader = installedReader().get();
    return reader ? reader(picture) : picture;
}
