// Graphics read back from archives: one graphic, and a document's list.
#include "fuzz/FuzzTarget.h"
#include "fuzz/GraphicClasses.h"

#include "annotate/graphics/Arrow.h"
#include "annotate/graphics/Graphic.h"
#include "annotate/graphics/Pen.h"
#include "annotate/graphics/Pixelate.h"
#include "annotate/graphics/ShapeCircle.h"
#include "annotate/graphics/Text.h"

#include <memory>

namespace {

QList<QByteArray> seeds()
{
    registerGraphicClasses();
    Text text;
    text.setContents(QStringLiteral("A note"));
    ShapeCircle circle;
    circle.setColor(Qt::blue);
    Pen pen;
    pen.setPoints({QPointF(1, 2), QPointF(3, 4)});
    Pixelate pixelate;
    return {circle.archivedData(), text.archivedData(),
            Graphic::archivedData({&circle, &pen, &pixelate, &text})};
}

} // namespace

// Decoding is linear in the archive; a document's images hold at most
// Graphic::documentPixels pixels together.
KIVRA_FUZZ_LIMITS_WITH_SEEDS(2, 2048, seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    registerGraphicClasses();
    const QByteArray bytes = kivraFuzzBytes(data, size);
    if (const std::unique_ptr<Graphic> graphic = Graphic::fromArchive(bytes)) {
        // A graphic that decoded archives again.
        if (graphic->archivedData().isEmpty())
            __builtin_trap();
    }
    for (const std::unique_ptr<Graphic>& graphic : Graphic::listFromArchive(bytes))
        graphic->drawingBounds();
    return 0;
}
