// Binary property lists, as the clipboard and stored annotations hand them over.
#include "fuzz/FuzzTarget.h"

#include "annotate/archive/PropertyListReader.h"
#include "annotate/archive/PropertyListWriter.h"

#include <QVariantMap>

namespace {

QList<QByteArray> seeds()
{
    return {
        PropertyListWriter::write(QVariantMap{{QStringLiteral("yes"), true},
                                              {QStringLiteral("count"), qint64(1) << 40},
                                              {QStringLiteral("float"), 1.5f},
                                              {QStringLiteral("double"), 0.25},
                                              {QStringLiteral("text"), QStringLiteral("h\u00e9llo")},
                                              {QStringLiteral("data"), QByteArray("\x00\x01", 2)}}),
        PropertyListWriter::write(QVariantList{1, QVariantList{QStringLiteral("two"), QVariantMap{}}}),
    };
}

} // namespace

// The reader's promise: linear work in the input, well under a second for
// anything up to libFuzzer's input sizes, and memory bounded by its limits.
KIVRA_FUZZ_LIMITS_WITH_SEEDS(1, 1024, seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = kivraFuzzBytes(data, size);
    const auto value = PropertyListReader::read(bytes);
    // What the reader answers, the writer can write again.
    if (value && PropertyListWriter::write(*value).isEmpty())
        __builtin_trap();
    PropertyListReader::Limits tight;
    tight.maximumObjects = 64;
    tight.maximumDepth = 2;
    tight.maximumStringLength = 8;
    PropertyListReader::read(bytes, tight);
    return 0;
}
