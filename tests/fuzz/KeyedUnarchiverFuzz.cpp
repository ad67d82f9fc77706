// Keyed archives of graphics, images and colours, and every typed getter over them.
#include "fuzz/FuzzTarget.h"
#include "fuzz/GraphicClasses.h"

#include "annotate/archive/ArchivedColor.h"
#include "annotate/archive/KeyedArchiver.h"
#include "annotate/archive/KeyedUnarchiver.h"
#include "annotate/graphics/Graphic.h"
#include "annotate/graphics/Image.h"
#include "annotate/graphics/Pen.h"
#include "annotate/graphics/ShapeRectangle.h"
#include "annotate/graphics/Text.h"

namespace {

// Feeds arbitrary bytes to the keyed unarchiver as a single object, as a list and as a colour,
// then calls the typed getters on whatever decodes. Getter results are dropped: a finding is a
// crash, a broken limit or an image above the unarchiver's pixel bound. The seeds are archives
// made by the program's own classes, so that mutation starts from well-formed input.
QList<QByteArray> seeds()
{
    registerGraphicClasses();
    Text text;
    text.setContents(QStringLiteral("A note"));
    ShapeRectangle shape;
    shape.setColor(Qt::red);
    // Eight handles around a 10 x 10 square, corners alternating with edge midpoints and starting
    // at the corner 0,0.
    shape.setHandles({QPointF(0, 0), QPointF(5, 0), QPointF(10, 0), QPointF(10, 5), QPointF(10, 10),
                      QPointF(5, 10), QPointF(0, 10), QPointF(0, 5)});
    Pen pen;
    pen.setPoints({QPointF(1, 2), QPointF(3, 4), QPointF(5, 1)});
    QImage picture(4, 3, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    Image image;
    image.setImage(picture, QSizeF(2, 1.5));
    return {shape.archivedData(), pen.archivedData(), text.archivedData(),
            ArchivedColor::archive(QColor(10, 20, 30)), KeyedArchiver::archivedData(image)};
}

// Asks for each key as each type, whatever the archive holds there, so that getters also meet
// values of the wrong type.
void readEveryKey(const KeyedUnarchiver& object, const QStringList& classes, int depth)
{
    static const QStringList keys = {
        QStringLiteral("color"),   QStringLiteral("size"),      QStringLiteral("points"),
        QStringLiteral("handles"), QStringLiteral("text"),      QStringLiteral("image"),
        QStringLiteral("frame"),   QStringLiteral("origin"),    QStringLiteral("red"),
        QStringLiteral("alpha"),   QStringLiteral("hasShadow"), QStringLiteral("imageData"),
    };
    for (const QString& key : keys) {
        object.decodeBool(key);
        object.decodeFloat(key);
        object.decodeDouble(key);
        object.decodeInteger(key);
        object.decodeNumber(key);
        object.decodeString(key);
        object.decodeData(key);
        object.decodePoint(key);
        object.decodeSize(key);
        object.decodeRect(key);
        object.decodePoints(key);
        // Bounds the recursion, since each nested object repeats the whole key list: from depth 0,
        // children are read at depths 1 and 2, and those at 2 go no deeper.
        if (depth < 2) {
            if (const auto inner = object.decodeObject(key, classes))
                readEveryKey(*inner, classes, depth + 1);
            if (const auto inner = object.decodeObjects(key, classes)) {
                for (const KeyedUnarchiver& element : *inner)
                    readEveryKey(element, classes, depth + 1);
            }
        }
    }
    object.decodeImage(QStringLiteral("image"));
}

} // namespace

// An archive is read in time linear in its size; images are checked before
// they are decoded, at most 100 million pixels (400 MB).
KIVRA_FUZZ_LIMITS_WITH_SEEDS(2, 2048, seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Needed here too, because seeds() runs only when seeds are being written; repeated calls
    // register nothing again.
    registerGraphicClasses();
    const QByteArray bytes = kivraFuzzBytes(data, size);
    const QStringList classes =
        Graphic::archivedClassNames() + QStringList{ArchivedColor::className, Image::archiveName};
    if (const auto object = KeyedUnarchiver::unarchive(bytes, classes)) {
        readEveryKey(*object, classes, 0);
        // An image's picture is no larger than the unarchiver's bounds.
        if (const auto image = Image::fromUnarchiver(*object)) {
            // One side is widened first, so the product is computed in 64 bits and cannot overflow
            // int.
            if (qint64(image->image().width()) * image->image().height() >
                KeyedUnarchiver::maximumImagePixels)
                __builtin_trap();
        }
    }
    if (const auto objects = KeyedUnarchiver::unarchiveList(bytes, classes)) {
        // Starts at depth 1, one level less than a single object gets, as a list can hold many
        // elements.
        for (const KeyedUnarchiver& object : *objects)
            readEveryKey(object, classes, 1);
    }
    ArchivedColor::unarchive(bytes);
    return 0;
}
