// Clipboard entries under the graphics' own type, which any program can fill.
#include "fuzz/FuzzTarget.h"
#include "fuzz/GraphicClasses.h"

#include "annotate/archive/GraphicPasteboard.h"
#include "annotate/graphics/ArrowLine.h"
#include "annotate/graphics/Pen.h"
#include "annotate/graphics/Text.h"

namespace {

QList<QByteArray> seeds()
{
    registerGraphicClasses();
    Text text;
    text.setContents(QStringLiteral("A note"));
    ArrowLine line;
    Pen pen;
    pen.setPoints({QPointF(0, 0), QPointF(8, 3)});
    return {GraphicPasteboard::entryData({&line}), GraphicPasteboard::entryData({&line, &pen, &text})};
}

} // namespace

// A paste decodes on the main thread: whatever the entry, it is answered or
// refused well within a second, with at most 100 million image pixels.
KIVRA_FUZZ_LIMITS_WITH_SEEDS(1, 2048, seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    registerGraphicClasses();
    QString error;
    const auto graphics = GraphicPasteboard::graphicsFromEntry(kivraFuzzBytes(data, size), &error);
    // Nothing pasted is always said why.
    if (graphics.empty() && error.isEmpty())
        __builtin_trap();
    return 0;
}
