/*
 * Exercises the shared behaviour of annotation graphics: layering, hit testing, defaults, change
 * signals, archiving, clipboard transfer and window magnification. Small stub subclasses isolate
 * the base class, while real shapes, arrows and pens show what subclasses add. The archive tests
 * build valid archives, alter one part at a time and expect decoding to give either a graphic or
 * null. The clipboard tests put the same archives in a list and expect the list to be accepted or
 * rejected as a whole. Tests that depend on stored settings register or reset them before creating
 * a graphic, because creation reads them.
 */
#include "annotate/AnnotationTestWindow.h"

#include "annotate/archive/ArchivedColor.h"
#include "annotate/archive/GraphicPasteboard.h"
#include "annotate/archive/KeyedArchiver.h"
#include "annotate/archive/KeyedUnarchiver.h"
#include "annotate/archive/PropertyListReader.h"
#include "annotate/archive/PropertyListWriter.h"
#include "annotate/graphics/Arrow.h"
#include "annotate/graphics/ArrowLine.h"
#include "annotate/graphics/ArrowNormal.h"
#include "annotate/graphics/Graphic.h"
#include "annotate/graphics/Highlighter.h"
#include "annotate/graphics/OverlayCircle.h"
#include "annotate/graphics/OverlayRectangle.h"
#include "annotate/graphics/Pen.h"
#include "annotate/graphics/Pixelate.h"
#include "annotate/graphics/ShapeCircle.h"
#include "annotate/graphics/ShapeRectangle.h"

#include "foundation/ui/style/Zovodazarize.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QMimeData>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A graphic that supplies nothing, to reach the base's answers.
class BareGraphic : public Graphic
{
public:
    using Graphic::Graphic;
};

// A graphic with a chosen layer and hidden handles, hit only on its handles.
class LayeredGraphic : public Graphic
{
public:
    // The hidden handle numbers are taken by value and moved in, so a test can pass a temporary
    // list or leave it out to show all four handles.
    explicit LayeredGraphic(int layer, QList<int> hidden = {}) : m_layer(layer), m_hidden(std::move(hidden))
    {
    }
    QString archiveClassName() const override { return QStringLiteral("Layered"); }
    int zIndex() const override { return m_layer; }
    QList<int> hiddenHandles() const override { return m_hidden; }
    QStringList keyPathsForValuesAffectingDrawingContents() const override { return {}; }
    QStringList keyPathsForValuesAffectingDrawingBounds() const override { return {}; }
    // Large enough to hold the points these tests use, so a check against the bounds cannot be
    // what rejects a point.
    QRectF drawingBounds() const override { return QRectF(-1000, -1000, 2000, 2000); }
    // With no contents to hit, a hit on this graphic can come from a handle alone.
    bool isContentsUnderPoint(const QPointF&) const override { return false; }

private:
    int m_layer;
    QList<int> m_hidden;
};

// Numbers the corners around the rectangle, so handle 2 lies diagonally opposite handle 0. The
// slots after 3 keep their default value.
GraphicHandles cornersOf(const QRectF& r)
{
    GraphicHandles handles;
    handles[0] = r.topLeft();
    handles[1] = r.topRight();
    handles[2] = r.bottomRight();
    handles[3] = r.bottomLeft();
    return handles;
}

class GraphicTest : public KivraTest
{
};

} // namespace

TEST_F(GraphicTest, ProposedIndexFollowsTheLayers)
{
    LayeredGraphic pixelate(1), arrow(3), text(4), otherArrow(3), otherPixelate(1), otherText(4);
    EXPECT_EQ(otherText.proposedIndexInGraphics({}), 0);
    // Layer 4 goes after layers 1 and 3, which makes the index 2, the end of the list.
    EXPECT_EQ(otherText.proposedIndexInGraphics({&pixelate, &arrow}), 2);
    // A graphic goes above others of its own layer: the new layer 3 lands after the existing arrow
    // at index 1 but before the text, so at 2.
    EXPECT_EQ(otherArrow.proposedIndexInGraphics({&pixelate, &arrow, &text}), 2);
    EXPECT_EQ(otherPixelate.proposedIndexInGraphics({&arrow, &text}), 0);
    // A graphic already in the list answers one less, so moving it keeps its place.
    EXPECT_EQ(arrow.proposedIndexInGraphics({&pixelate, &arrow, &text}), 1);
    // The current index equals the proposed one above, which is how a caller can tell that no move
    // is needed.
    EXPECT_EQ(arrow.indexInGraphics({&pixelate, &arrow, &text}), 1);
}

TEST_F(GraphicTest, HandleHitAreaIsHalfOpen)
{
    LayeredGraphic graphic(3, {2});
    graphic.setHandles(cornersOf(QRectF(100, 100, 50, 50)));
    const QPointF h(100, 100);
    // The hit area is a square reaching 7 points either way, with the low edges included and the
    // high edges excluded. For a handle at 100 that means 93 <= x < 107, and the same for y.
    EXPECT_TRUE(Graphic::isHandleAtPoint(h, h - QPointF(7, 7)));
    EXPECT_TRUE(Graphic::isHandleAtPoint(h, h + QPointF(6.9, 6.9)));
    EXPECT_FALSE(Graphic::isHandleAtPoint(h, h + QPointF(7, 0)));
    EXPECT_FALSE(Graphic::isHandleAtPoint(h, h + QPointF(0, 7)));
    // One point off handle 0 in both directions is well inside its square. The result is the
    // handle's number, or -1 when no handle is hit.
    EXPECT_EQ(graphic.handleUnderPoint(QPointF(101, 99)), 0);
    EXPECT_EQ(graphic.handleUnderPoint(QPointF(151, 101)), 1);
    // Handle 2 is hidden: not hit, while its neighbours are.
    EXPECT_EQ(graphic.handleUnderPoint(QPointF(150, 150)), -1);
    EXPECT_EQ(graphic.handleUnderPoint(QPointF(100, 150)), 3);
}

TEST_F(GraphicTest, HiddenHandlesAreNotDrawn)
{
    LayeredGraphic graphic(3, {1});
    graphic.setHandles(cornersOf(QRectF(20, 20, 40, 40)));
    QWidget view;
    FlippedCanvas canvas(QSize(80, 80));
    canvas.paint([&](QPainter& p) { graphic.drawHandlesInView(p, &view); });
    // White stands for an untouched pixel here. Handles 0 and 2 leave their mark at opposite
    // corners, while the corner of hidden handle 1 stays blank.
    EXPECT_NE(canvas.pixel(20, 20), qRgb(255, 255, 255));
    EXPECT_EQ(canvas.pixel(60, 20), qRgb(255, 255, 255));
    EXPECT_NE(canvas.pixel(60, 60), qRgb(255, 255, 255));
}

TEST_F(GraphicTest, ClickOutsideTheContentsFallsThroughToTheGraphicBelow)
{
    ShapeRectangle below;
    below.setSize(1);
    below.setHandles(cornersOf(QRectF(0, 0, 200, 200)));
    ShapeRectangle above;
    above.setSize(1);
    above.setHandles(cornersOf(QRectF(50, 50, 100, 100)));
    // The last graphic in the list is the topmost one, so it is asked first when two overlap.
    const QList<Graphic*> graphics = {&below, &above};
    // 99 is neither a handle number nor -1, so it shows whether the call wrote to the variable at
    // all.
    int handle = 99;
    // Inside the top rectangle's bounds but away from its outline and handles.
    EXPECT_EQ(Graphic::graphicUnderPoint(QPointF(100, 100), &handle, graphics), nullptr);
    // A miss leaves the caller's variable as it was, so callers must look at the returned graphic
    // before they use the handle number.
    EXPECT_EQ(handle, 99);
    // The point is 2 away from the lower rectangle's edge at y = 0 and outside the upper
    // rectangle. A hit on the outline rather than on a handle reports -1.
    EXPECT_EQ(Graphic::graphicUnderPoint(QPointF(100, 2), &handle, graphics), &below);
    EXPECT_EQ(handle, -1);
    // Handle 2 of the upper rectangle is at (150, 150), 2 points away in each direction, so the
    // handle is reported along with the graphic.
    EXPECT_EQ(Graphic::graphicUnderPoint(QPointF(148, 148), &handle, graphics), &above);
    EXPECT_EQ(handle, 2);
}

TEST_F(GraphicTest, MissingMembersRaiseWithTheirNames)
{
    BareGraphic bare;
    // Turns the exception into its text so that it can be compared. A call that returns normally
    // gives a text of its own, which makes the comparison fail with a readable message.
    const auto message = [](const std::function<void()>& call) -> std::string {
        try {
            call();
        } catch (const InternalInconsistencyException& e) {
            return e.what();
        }
        return "nothing raised";
    };
    EXPECT_EQ(message([&] { bare.zIndex(); }), "-zIndex has not been overridden.");
    EXPECT_EQ(message([&] { bare.drawingBounds(); }), "-drawingBounds has not been overridden.");
    EXPECT_EQ(message([&] { bare.resizeByMovingHandle(0, {}, {}); }),
              "-resizeByMovingHandle: has not been overridden.");
    EXPECT_EQ(message([&] { bare.creationSizingHandle(); }),
              "+creationSizingHandle has not been overridden.");
    EXPECT_EQ(message([&] { bare.keysForValuesToObserveForUndo(); }),
              "-keysForValuesToObserveForUndo has not been overridden.");
    // The base does answer these two itself: four handles, none hidden. A subclass overrides them
    // when it differs.
    EXPECT_EQ(bare.numberOfHandles(), 4);
    EXPECT_TRUE(bare.hiddenHandles().isEmpty());
}

TEST_F(GraphicTest, NewGraphicsTakeTheRegisteredDefaults)
{
    Graphic::registerDefaults();
    UserDefaults& defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.objectForKey("size").toInt(), 1);
    EXPECT_TRUE(defaults.boolForKey("hasOutline"));
    EXPECT_TRUE(defaults.boolForKey("isBold"));
    EXPECT_EQ(defaults.doubleForKey("fontSize"), 28.0);
    EXPECT_EQ(defaults.stringForKey("fontName"), Zovodazarize::annotationFont());

    const auto shape = Graphic::createAtPoint<ShapeRectangle>(QPointF(5, 6), nullptr);
    // rgba64 compares 16 bits per channel, so a loss of precision on the way through the stored
    // colour would show up here.
    EXPECT_EQ(shape->color().rgba64(), Graphic::defaultColor().rgba64());
    EXPECT_EQ(shape->color().toRgb(), QColor(255, 97, 145));
    EXPECT_EQ(shape->size(), 1.0);
    EXPECT_TRUE(shape->hasShadow());
    // A new graphic has no extent: its four corners coincide at the creation point until a handle
    // is moved.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(shape->handle(i), QPointF(5, 6));
    // Without a window there is no magnification to compensate, so the multiplier stays at 1.
    EXPECT_EQ(shape->window(), nullptr);
    EXPECT_EQ(shape->multiplier(), 1.0);
}

TEST_F(GraphicTest, AnUnreadableColourDefaultGivesBlackAndStoresBlack)
{
    for (const QVariant& stored :
         {QVariant(QByteArray("not an archive")), QVariant(QStringLiteral("red")), QVariant()}) {
        // Clears what the previous round stored. The last case stores nothing, so it would
        // otherwise find the black written by the round before it.
        TestEnvironment::resetSettings();
        UserDefaults& fresh = UserDefaults::standard();
        if (stored.isValid())
            fresh.setObject("color", stored);
        const auto shape = Graphic::createAtPoint<ShapeCircle>(QPointF(), nullptr);
        EXPECT_EQ(shape->color(), QColor(Qt::black)) << stored.toString().toStdString();
        // The bad value is replaced in the settings too, not just covered up for this one graphic,
        // so later reads find a proper colour archive.
        EXPECT_EQ(ArchivedColor::unarchive(fresh.dataForKey("color")), QColor(Qt::black));
    }
}

TEST_F(GraphicTest, SizeStepsOutsideTheTableTakeTheNearestStep)
{
    struct Case
    {
        double size;
        double width;
    };
    // Sizes 0, 1 and 2 give widths 2, 4 and 8. Other finite sizes go to the nearest step: 1.6 is
    // taken as 2 and gives 8, while -1 is taken as 0 and gives 2. NaN and infinity have no nearest
    // step and give 4, the width of size 1; infinity is not treated as a very large size.
    const Case cases[] = {{0, 2},
                          {1, 4},
                          {2, 8},
                          {3, 8},
                          {-1, 2},
                          {0.4, 2},
                          {1.6, 8},
                          {std::numeric_limits<double>::quiet_NaN(), 4},
                          {std::numeric_limits<double>::infinity(), 4}};
    for (const Case& c : cases)
        EXPECT_EQ(Graphic::strokeWidthForSize(c.size), c.width) << c.size;

    // Through the "size" default, including text, nothing reads out of range and
    // arrows outside the steps draw nothing.
    Graphic::registerDefaults();
    struct DefaultCase
    {
        QVariant stored;
        double lineWidth;
        bool arrowDraws;
    };
    // Text is not parsed as a number: even "3" counts as unreadable and gives the width of size 1,
    // whereas the number 3 gives 8.
    const DefaultCase defaults[] = {
        {3, 8, false}, {-1, 2, false}, {QStringLiteral("big"), 4, true}, {QStringLiteral("3"), 4, true}};
    for (const DefaultCase& c : defaults) {
        UserDefaults::standard().setObject("size", c.stored);
        const auto line = Graphic::createAtPoint<ArrowLine>(QPointF(0, 0), nullptr);
        // Creation puts both ends on the same point, so the far end is moved to give the line a
        // length of 50 before anything is measured.
        line->resizeByMovingHandle(1, QPointF(50, 0), false);
        EXPECT_EQ(line->strokeWidth(), c.lineWidth) << c.stored.toString().toStdString();
        EXPECT_TRUE(std::isfinite(line->drawingBounds().width()));
        const auto arrow = Graphic::createAtPoint<ArrowNormal>(QPointF(0, 0), nullptr);
        arrow->resizeByMovingHandle(1, QPointF(50, 0), false);
        // The arrow has the same length in all cases, so an empty path comes from its size. Unlike
        // the stroke width, the arrow shape does not fall back to the nearest step for 3 or -1.
        EXPECT_EQ(!arrow->drawingPath().isEmpty(), c.arrowDraws) << c.stored.toString().toStdString();
    }
}

TEST_F(GraphicTest, ChangesAreAnnouncedWithTheOldValue)
{
    ShapeRectangle shape;
    shape.setHandles(cornersOf(QRectF(0, 0, 10, 10)));
    shape.setSize(1);
    // Must be read before the change, because the signal is expected to carry these earlier
    // bounds.
    const QRectF boundsBefore = shape.drawingBounds();
    // Attached after the set-up calls, so the spy counts just the signals of the change under
    // test.
    QSignalSpy spy(&shape, &Graphic::valueChanged);
    shape.setHandles(cornersOf(QRectF(0, 0, 30, 30)));
    // One assignment gives two signals: first the key that was set, then the drawing property that
    // depends on it. Both carry the value from before the change.
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), "handles");
    EXPECT_EQ(spy.at(0).at(1).value<GraphicHandles>(), cornersOf(QRectF(0, 0, 10, 10)));
    EXPECT_EQ(spy.at(1).at(0).toString(), "drawingBounds");
    EXPECT_EQ(spy.at(1).at(1).toRectF(), boundsBefore);

    spy.clear();
    shape.setValueForKey("color", QColor(Qt::green));
    // A colour changes what is drawn but not where, so the dependent signal is drawingContents and
    // the bounds are not announced.
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), "color");
    EXPECT_EQ(spy.at(1).at(0).toString(), "drawingContents");
    EXPECT_EQ(shape.color(), QColor(Qt::green));

    // Undo sets the old value back by key; wrong types are refused.
    EXPECT_TRUE(shape.setValueForKey("handles", QVariant::fromValue(cornersOf(QRectF(0, 0, 10, 10)))));
    EXPECT_EQ(shape.handle(2), QPointF(10, 10));
    EXPECT_FALSE(shape.setValueForKey("size", QStringLiteral("big")));
    // An integer is not accepted in place of a bool, although QVariant could convert it.
    EXPECT_FALSE(shape.setValueForKey("hasShadow", 3));
    // An unknown key is reported through the return value and raises nothing.
    EXPECT_FALSE(shape.setValueForKey("unknown", 1));
}

TEST_F(GraphicTest, EveryClassRoundTripsThroughItsArchive)
{
    AnnotationTestWindow window;
    const auto configure = [&](Graphic& g) {
        // Gives the originals a window so that the null window of the copies, checked below, shows
        // that the window is not archived.
        g.setWindow(&window);
        g.setColor(QColor(10, 200, 30));
        g.setSize(2);
        g.setHasShadow(true);
        GraphicHandles handles;
        // Fills just the handles the class has and leaves the rest at their default, so whole
        // handle arrays can be compared. The coordinates are multiples of 0.25, such as (10.5,
        // 6.5) for handle 0, which binary floating point holds exactly.
        for (int i = 0; i < g.numberOfHandles(); ++i)
            handles[i] = QPointF(10.5 * (i + 1), 3.25 * (i + 2));
        g.setHandles(handles);
    };
    std::vector<std::unique_ptr<Graphic>> originals;
    originals.push_back(std::make_unique<Arrow>());
    originals.push_back(std::make_unique<ArrowNormal>());
    originals.push_back(std::make_unique<ArrowLine>());
    originals.push_back(std::make_unique<Highlighter>());
    originals.push_back(std::make_unique<ShapeRectangle>());
    originals.push_back(std::make_unique<ShapeCircle>());
    originals.push_back(std::make_unique<OverlayRectangle>());
    originals.push_back(std::make_unique<OverlayCircle>());
    originals.push_back(std::make_unique<Pixelate>());
    originals.push_back(std::make_unique<Pen>());
    for (auto& g : originals)
        configure(*g);
    // The casts here and below rely on the order of the list: ArrowNormal at index 1 and Pen at
    // the end. A new class must go in between without moving either.
    static_cast<ArrowNormal&>(*originals[1]).setIsInverted(true);
    // The pen's points are held apart from its handles, so they are set and compared separately.
    static_cast<Pen&>(*originals.back()).setPoints({QPointF(1, 2), QPointF(3, 4), QPointF(9, 1)});

    for (const auto& original : originals) {
        const QString name = original->archiveClassName();
        const std::unique_ptr<Graphic> copy = Graphic::fromArchive(original->archivedData());
        ASSERT_NE(copy, nullptr) << name.toStdString();
        EXPECT_EQ(copy->archiveClassName(), name);
        // Compares the dynamic types, since a matching archive name alone would not show that the
        // right class was built.
        EXPECT_EQ(typeid(*copy), typeid(*original)) << name.toStdString();
        EXPECT_EQ(copy->color().rgba64(), original->color().rgba64()) << name.toStdString();
        EXPECT_EQ(copy->size(), 2.0);
        EXPECT_TRUE(copy->hasShadow());
        EXPECT_EQ(copy->handles(), original->handles()) << name.toStdString();
        EXPECT_EQ(copy->window(), nullptr);
    }
    const auto arrow = Graphic::fromArchive(originals[1]->archivedData());
    EXPECT_TRUE(static_cast<ArrowNormal&>(*arrow).isInverted());
    const auto pen = Graphic::fromArchive(originals.back()->archivedData());
    EXPECT_EQ(static_cast<Pen&>(*pen).points(), static_cast<Pen&>(*originals.back()).points());

    // The whole list in one archive, as the document keeps it.
    QList<const Graphic*> list;
    for (const auto& g : originals)
        list.append(g.get());
    const auto copies = Graphic::listFromArchive(Graphic::archivedData(list));
    // Has to stop the test on a mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(copies.size(), originals.size());
    for (std::size_t i = 0; i < copies.size(); ++i) {
        EXPECT_EQ(typeid(*copies[i]), typeid(*originals[i]));
        EXPECT_EQ(copies[i]->handles(), originals[i]->handles());
    }
}

namespace {

// The archive of a shape with its fields changed by `edit`.
QByteArray editedArchive(const std::function<void(QVariantMap&)>& edit,
                         const QString& className = "ShapeRectangle")
{
    ShapeRectangle shape;
    shape.setColor(Qt::blue);
    shape.setSize(1);
    shape.setHandles(cornersOf(QRectF(0, 0, 10, 10)));
    // The fields are edited as a map before they are written out, so a test can plant types and
    // values that the graphic's own setters would not take.
    QVariantMap object = KeyedArchiver::encodedObject(shape);
    // Replaced before the edit runs. The other fields remain those of a rectangle, so a test for
    // another class adds that class's own entries in its edit.
    object.insert("$class", className);
    edit(object);
    // The wrapper carries the proper archiver name and version, so a refusal is down to the class
    // name or the edited field.
    return PropertyListWriter::write(QVariantMap{{"$archiver", KeyedArchiver::archiverName},
                                                 {"$version", KeyedArchiver::archiveVersion},
                                                 {"$top", object}});
}

// Uses the archiver's own encoding, so a bad coordinate is refused for its number and not for the
// way the point is written.
QVariantMap pointValue(double x, double y)
{
    return KeyedArchiver::pointValue(QPointF(x, y));
}

} // namespace

TEST_F(GraphicTest, TheDecoderRefusesWhatIsNotAGraphicArchive)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        QByteArray data;
    };
    // Most cases spoil one field of an otherwise good archive. The type counts as well as the
    // value: 1.0 is a fine size but is refused as a double, while the NaN is given as a float to
    // test the value. A handle at y = -5.0e6 is finite and still refused for being too far out.
    const Case refused[] = {
        {"unknown class", editedArchive([](QVariantMap&) {}, "NSURL")},
        {"colour class as a graphic", editedArchive([](QVariantMap&) {}, "Color")},
        {"size as a double", editedArchive([](QVariantMap& o) { o["size"] = 1.0; })},
        {"size as text", editedArchive([](QVariantMap& o) { o["size"] = QStringLiteral("1"); })},
        {"size NaN",
         editedArchive([](QVariantMap& o) { o["size"] = std::numeric_limits<float>::quiet_NaN(); })},
        {"shadow as integer", editedArchive([](QVariantMap& o) { o["hasShadow"] = 1; })},
        {"colour as string", editedArchive([](QVariantMap& o) { o["color"] = QStringLiteral("red"); })},
        {"handles as data", editedArchive([](QVariantMap& o) { o["handles"] = QByteArray(); })},
        {"NaN handle",
         editedArchive([&](QVariantMap& o) { o["handles"] = QVariantList{pointValue(nan, 0)}; })},
        {"handle out of bounds",
         editedArchive([](QVariantMap& o) { o["handles"] = QVariantList{pointValue(0, -5.0e6)}; })},
        {"arrow inversion as integer",
         editedArchive([](QVariantMap& o) { o["isInverted"] = 1; }, "ArrowNormal")},
        {"pen points as a string",
         editedArchive([](QVariantMap& o) { o["points"] = QStringLiteral("x"); }, "Pen")},
        {"not a list", QByteArray("garbage")},
    };
    for (const Case& c : refused)
        EXPECT_EQ(Graphic::fromArchive(c.data), nullptr) << c.name;

    // Nine archived handles are cut to eight.
    const auto nine = Graphic::fromArchive(editedArchive([](QVariantMap& o) {
        // The handles are (0, 0) to (8, 8), each holding its own index, so it is visible which of
        // them survive.
        QVariantList handles;
        for (int i = 0; i < 9; ++i)
            handles.append(pointValue(i, i));
        o["handles"] = handles;
    }));
    ASSERT_NE(nine, nullptr);
    // The surplus is dropped from the end: slot 7 holds the eighth handle, (7, 7), and (8, 8) is
    // gone.
    EXPECT_EQ(nine->handles()[7], QPointF(7, 7));
    // A colour entry that is not a colour leaves no colour.
    const auto colourless =
        Graphic::fromArchive(editedArchive([](QVariantMap& o) { o["color"] = QByteArray("not a colour"); }));
    ASSERT_NE(colourless, nullptr);
    // Bytes that do not decode cost the graphic just its colour, whereas a string in the same
    // entry made the whole archive fail above. Code that uses a decoded colour must expect an
    // invalid one.
    EXPECT_FALSE(colourless->color().isValid());
    // An arrow archived without "isInverted" is not inverted.
    const auto plainArrow = Graphic::fromArchive(editedArchive([](QVariantMap&) {}, "ArrowNormal"));
    ASSERT_NE(plainArrow, nullptr);
    EXPECT_FALSE(static_cast<ArrowNormal&>(*plainArrow).isInverted());
}

TEST_F(GraphicTest, OnlyListedClassesMayRegisterForDecoding)
{
    // The name is checked at registration, so an unlisted class is turned away before its factory
    // is ever used.
    EXPECT_FALSE(
        Graphic::registerArchivedClass("Stranger", [] { return std::make_unique<ShapeRectangle>(); }));
    // A factory whose object answers another class name does not decode it.
    ASSERT_TRUE(
        Graphic::registerArchivedClass("VeskImage", [] { return std::make_unique<ShapeRectangle>(); }));
    // The archive asks for VeskImage, but the factory's object calls itself ShapeRectangle. The
    // names disagree, so the result is null rather than an object of the wrong class.
    EXPECT_EQ(Graphic::fromArchive(editedArchive([](QVariantMap&) {}, "VeskImage")), nullptr);
}

TEST_F(GraphicTest, ClipboardEntryCarriesEachArchiveInOrder)
{
    ArrowLine line;
    line.setColor(Qt::red);
    line.setHandles([] {
        GraphicHandles h;
        h[1] = QPointF(40, 0);
        return h;
    }());
    Pen pen;
    pen.setColor(Qt::blue);
    pen.setPoints({QPointF(0, 0), QPointF(10, 10)});
    const QByteArray entry = GraphicPasteboard::entryData({&line, &pen});

    // One entry holding both archives, in order.
    const auto list = PropertyListReader::read(entry);
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->toList().size(), 2);
    // The list holds the archives byte for byte as archivedData gives them, so an item from the
    // clipboard decodes like any other archive.
    EXPECT_EQ(list->toList().at(0).toByteArray(), line.archivedData());
    EXPECT_EQ(list->toList().at(1).toByteArray(), pen.archivedData());

    // A copy writes one pasteboard item; the clipboard carries it as our type.
    const PasteboardItem item = GraphicPasteboard::pasteboardItem({&line, &pen});
    EXPECT_EQ(item.data().value(GraphicPasteboard::mimeType), entry);
    // The text item is passed over and the second item yields both graphics. An unrelated item
    // does not spoil the paste.
    EXPECT_EQ(GraphicPasteboard::graphicsFromItems({PasteboardItem::fromText("x"), item}).size(), 2u);
    QMimeData mime;
    mime.setData(GraphicPasteboard::mimeType, entry);
    const auto pasted = GraphicPasteboard::graphicsFromMimeData(&mime);
    ASSERT_EQ(pasted.size(), 2u);
    // The order of the list is kept, so pasted graphics can be stacked as they were copied.
    EXPECT_NE(dynamic_cast<ArrowLine*>(pasted[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<Pen*>(pasted[1].get()), nullptr);
    // A pasted graphic belongs to no window until the receiver sets one.
    EXPECT_EQ(pasted[0]->window(), nullptr);
}

TEST_F(GraphicTest, ForeignOrDamagedClipboardDataPastesNothing)
{
    ShapeRectangle shape;
    shape.setColor(Qt::red);
    const QByteArray good = GraphicPasteboard::entryData({&shape});

    // The same archive under generic types is not read.
    QMimeData generic;
    // The data is good and just the type is wrong, so the refusal shows that the type decides
    // before the content is read.
    generic.setData("application/octet-stream", good);
    generic.setData("text/uri-list", good);
    EXPECT_FALSE(GraphicPasteboard::hasGraphics(&generic));
    EXPECT_TRUE(GraphicPasteboard::graphicsFromMimeData(&generic).empty());
    // A null pointer is accepted and treated as an empty clipboard.
    EXPECT_TRUE(GraphicPasteboard::graphicsFromMimeData(nullptr).empty());

    struct Case
    {
        const char* name;
        QByteArray entry;
    };
    // These go in under the right type, so here the content itself has to cause the refusal. Two
    // of them start with a good archive, which must not be pasted on its own.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"bare archive, not a list", shape.archivedData()},
        {"list with a string",
         PropertyListWriter::write(QVariantList{shape.archivedData(), QStringLiteral("x")})},
        // One bad archive spoils the whole entry.
        {"one unknown class", PropertyListWriter::write(QVariantList{
                                  shape.archivedData(), editedArchive([](QVariantMap&) {}, "Nope")})},
        {"truncated", good.left(good.size() / 2)},
    };
    for (const Case& c : cases) {
        QMimeData mime;
        mime.setData(GraphicPasteboard::mimeType, c.entry);
        EXPECT_TRUE(GraphicPasteboard::graphicsFromMimeData(&mime).empty()) << c.name;
    }
}

TEST_F(GraphicTest, MultiplierFollowsTheMagnification)
{
    AnnotationTestWindow window;
    ShapeRectangle shape;
    shape.setSize(1);
    EXPECT_EQ(shape.multiplier(), 1.0);
    shape.setWindow(&window);
    window.magnification = 2.0;
    // The multiplier is the inverse of the magnification, 1 / 2.0 = 0.5. Size 1 has a width of 4,
    // so the stroke becomes 4 × 0.5 = 2 and looks equally thick on screen.
    EXPECT_EQ(shape.multiplier(), 0.5);
    EXPECT_EQ(shape.strokeWidth(), 2.0);
    window.magnification = 0.0;
    // A magnification of zero cannot be inverted and counts as 1.
    EXPECT_EQ(shape.multiplier(), 1.0);
    {
        // Destroyed at the end of the block while the shape still refers to it.
        AnnotationTestWindow gone;
        shape.setWindow(&gone);
    }
    // The window is weak: gone, the graphic is windowless.
    EXPECT_EQ(shape.window(), nullptr);
    EXPECT_EQ(shape.multiplier(), 1.0);
}
