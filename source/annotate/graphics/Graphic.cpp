/*
 * Implements what all annotation graphics share: creation from the user defaults, archiving, hit
 * testing, handle drawing, stacking and announced property changes. Every setter ends in
 * changeValue, which reads the old state, applies the change and emits valueChanged; undo,
 * repainting and the change stamp all hang on that signal. Reading an archive goes through decode,
 * which picks a factory by class name, builds an empty graphic and lets it fill itself through the
 * same setters. The setters call virtual members whose base versions throw, so they work only on a
 * fully constructed graphic of a class that overrides them. Window, canvas and magnification are
 * looked up on demand through a weak window pointer.
 */
#include "annotate/graphics/Graphic.h"

#include "annotate/archive/ArchiveBudget.h"
#include "annotate/archive/ArchivedColor.h"
#include "annotate/archive/KeyedArchiver.h"
#include "annotate/archive/KeyedUnarchiver.h"
#include "annotate/canvas/AnnotationWindow.h"
#include "annotate/graphics/Arrow.h"
#include "annotate/graphics/ArrowLine.h"
#include "annotate/graphics/ArrowNormal.h"
#include "annotate/graphics/Highlighter.h"
#include "annotate/graphics/Overlay.h"
#include "annotate/graphics/OverlayCircle.h"
#include "annotate/graphics/OverlayRectangle.h"
#include "annotate/graphics/PathGeometry.h"
#include "annotate/graphics/Pen.h"
#include "annotate/graphics/Pixelate.h"
#include "annotate/graphics/Shape.h"
#include "annotate/graphics/ShapeCircle.h"
#include "annotate/graphics/ShapeRectangle.h"

#include "foundation/ui/style/Zovodazarize.h"
#include "platform/UserDefaults.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace {

// The text size of step 1, which the "fontSize" default starts at.
constexpr double defaultFontSize = 28.0;

// Gives a function that makes a T but answers it as a Graphic pointer, so classes of different
// types fit in one table. The virtual destructor of Graphic lets the result be deleted through
// that type.
template <class T> Graphic::Factory factoryOf()
{
    return [] { return std::unique_ptr<Graphic>(std::make_unique<T>()); };
}

// The graphic classes of this folder; Text and VeskImage add themselves.
QHash<QString, Graphic::Factory>& factories()
{
    // A local static is filled on first use, so a class that registers itself during the static
    // initialization of another source file already finds the table built.
    static QHash<QString, Graphic::Factory> table = {
        {QStringLiteral("Arrow"), factoryOf<Arrow>()},
        {QStringLiteral("ArrowNormal"), factoryOf<ArrowNormal>()},
        {QStringLiteral("ArrowLine"), factoryOf<ArrowLine>()},
        {QStringLiteral("Highlighter"), factoryOf<Highlighter>()},
        {QStringLiteral("Pen"), factoryOf<Pen>()},
        {QStringLiteral("Shape"), factoryOf<Shape>()},
        {QStringLiteral("ShapeRectangle"), factoryOf<ShapeRectangle>()},
        {QStringLiteral("ShapeCircle"), factoryOf<ShapeCircle>()},
        {QStringLiteral("Overlay"), factoryOf<Overlay>()},
        {QStringLiteral("OverlayRectangle"), factoryOf<OverlayRectangle>()},
        {QStringLiteral("OverlayCircle"), factoryOf<OverlayCircle>()},
        {QStringLiteral("Pixelate"), factoryOf<Pixelate>()},
    };
    return table;
}

bool pointInRect(const QPointF& point, const QRectF& rect)
{
    return PathGeometry::pointInRect(point, rect);
}

} // namespace

namespace {
// One counter serves all graphics, which is why stamps differ between graphics as well as between
// changes. The increment comes before the value is answered, so the first stamp is 1.
quint64 nextChangeStamp()
{
    static std::atomic<quint64> stamp{0};
    return ++stamp;
}
} // namespace

Graphic::Graphic() : m_changeStamp(nextChangeStamp())
{
    // Connected in the constructor, and Qt calls slots in connection order, so listeners attached
    // later already see the new stamp. One property change can emit up to three signals from
    // changeValue and then moves the stamp as many times.
    connect(this, &Graphic::valueChanged, this, [this] { m_changeStamp = nextChangeStamp(); });
}
Graphic::~Graphic() = default;

// --- Class level ----------------------------------------------------------

void Graphic::registerDefaults()
{
    // The colour is registered in archived form because initAtPoint only accepts a byte array for
    // this key and takes any other type as unreadable.
    UserDefaults::standard().registerDefaults({
        {colorKey, ArchivedColor::archive(defaultColor(), QStringLiteral("calibratedRGB"))},
        {sizeKey, 1},
        {hasShadowKey, true},
        {hasOutlineKey, true},
        {isBoldKey, true},
        {fontSizeKey, defaultFontSize},
        {fontNameKey, Zovodazarize::annotationFont()},
    });
}

QColor Graphic::defaultColor()
{
    return QColor::fromRgbF(1.0f, 97.0f / 255.0f, 145.0f / 255.0f, 1.0f);
}

int Graphic::nearestSizeStep(double size)
{
    // Tested before rounding because a NaN would pass through the clamp and its conversion to int
    // is undefined. It also means infinity reads as step 1 and not as the largest step.
    if (!std::isfinite(size))
        return 1;
    // Halves round away from zero: 0.5 gives 1 and 1.5 gives 2. Values outside the range are
    // clamped, so -3 gives 0 and 7 gives 2.
    return static_cast<int>(std::clamp(std::round(size), 0.0, 2.0));
}

double Graphic::strokeWidthForSize(double size)
{
    static constexpr double widths[] = {2.0, 4.0, 8.0};
    // nearestSizeStep answers 0, 1 or 2 only, so the index stays inside the table; a size of 1.4
    // becomes step 1 and 4 points.
    return widths[nearestSizeStep(size)];
}

Graphic* Graphic::graphicUnderPoint(const QPointF& point, int* handle, const QList<Graphic*>& graphics)
{
    // The list runs from bottom to top, so it is walked backwards. A higher graphic's contents
    // therefore win over a lower graphic's handle, while within one graphic a handle wins over the
    // contents. The entries must not be null.
    for (auto it = graphics.crbegin(); it != graphics.crend(); ++it) {
        Graphic* graphic = *it;
        // The bounds are a filter for handles as well: the part of a handle's hit square that lies
        // outside drawingBounds() cannot be grabbed, so a subclass must include it in its bounds.
        if (!pointInRect(point, graphic->drawingBounds()))
            continue;
        const int underPoint = graphic->handleUnderPoint(point);
        if (underPoint != -1 || graphic->isContentsUnderPoint(point)) {
            if (handle)
                *handle = underPoint;
            return graphic;
        }
    }
    return nullptr;
}

// Never returns, which is why the callers with a result type need no return statement after it.
void Graphic::notOverridden(const char* member)
{
    throw InternalInconsistencyException(std::string(member) + " has not been overridden.");
}

int Graphic::numberOfHandles() const
{
    return 4;
}
QList<int> Graphic::hiddenHandles() const
{
    return {};
}
int Graphic::creationSizingHandle() const
{
    notOverridden("+creationSizingHandle");
}
QString Graphic::creationCursor() const
{
    notOverridden("+creationCursor");
}
QStringList Graphic::keyPathsForValuesAffectingDrawingContents() const
{
    notOverridden("+keyPathsForValuesAffectingDrawingContents");
}
QStringList Graphic::keyPathsForValuesAffectingDrawingBounds() const
{
    notOverridden("+keyPathsForValuesAffectingDrawingBounds");
}
QString Graphic::archiveClassName() const
{
    notOverridden("-archiveClassName");
}

// --- Creation -------------------------------------------------------------

void Graphic::initAtPoint(const QPointF& point, QWidget* window)
{
    m_window = window;
    UserDefaults& defaults = UserDefaults::standard();
    std::optional<QColor> color;
    const QVariant stored = defaults.objectForKey(colorKey);
    // A missing value or one of another type leaves the colour empty and takes the same path as
    // bytes that do not decode.
    if (stored.typeId() == QMetaType::QByteArray)
        color = ArchivedColor::unarchive(stored.toByteArray());
    if (!color) {
        color = QColor(Qt::black);
        // Storing the black makes the next graphic read the same colour instead of failing on the
        // old value again.
        defaults.setData(colorKey, ArchivedColor::archive(*color, QStringLiteral("deviceRGB")));
    }
    // From here on the virtual key lists of the subclass are called, and drawingBounds() too when
    // the key affects the bounds. The handles are not placed yet at this moment, so a subclass's
    // drawingBounds() must cope with their initial values.
    setColor(*color);
    // A stored size that is not a number (text, a list, ...) reads as step 1.
    const QVariant storedSize = defaults.objectForKey(sizeKey);
    const int sizeType = storedSize.typeId();
    const bool isNumber = sizeType == QMetaType::Int || sizeType == QMetaType::LongLong ||
                          sizeType == QMetaType::UInt || sizeType == QMetaType::ULongLong ||
                          sizeType == QMetaType::Double || sizeType == QMetaType::Float;
    // Going through float gives the size the same precision that encodeWithArchiver writes, so a
    // new graphic's size is not altered by being archived and read back.
    setSize(isNumber ? static_cast<double>(storedSize.toFloat()) : 1.0);
    setHasShadow(defaults.boolForKey(hasShadowKey));
    // Starts from the present handles so that entries past numberOfHandles() keep their values,
    // and sets them together so that the change is announced once.
    GraphicHandles handles = m_handles;
    for (int i = 0; i < std::min(numberOfHandles(), GraphicHandles::capacity); ++i)
        handles[i] = point;
    setHandles(handles);
}

// --- Archive --------------------------------------------------------------

void Graphic::encodeWithArchiver(KeyedArchiver& archiver) const
{
    archiver.encodeData(colorKey, ArchivedColor::archive(m_color));
    archiver.encodeFloat(sizeKey, static_cast<float>(m_size));
    archiver.encodeBool(hasShadowKey, m_hasShadow);
    QList<QPointF> points;
    // The clamp keeps the loop within the handle array whatever a subclass answers; a negative
    // count writes an empty list.
    for (int i = 0; i < std::clamp(numberOfHandles(), 0, GraphicHandles::capacity); ++i)
        points.append(m_handles[i]);
    archiver.encodePoints(handlesKey, points);
}

bool Graphic::decodeWithUnarchiver(const KeyedUnarchiver& unarchiver)
{
    // A key that yields nothing leaves the member as it was; whether that was an error is asked
    // once at the end. The setters have taken effect by then, so a graphic that answers false may
    // be partly filled and decode discards it.
    if (const auto size = unarchiver.decodeFloat(sizeKey))
        setSize(*size);
    if (const auto shadow = unarchiver.decodeBool(hasShadowKey))
        setHasShadow(*shadow);
    // Colour data that does not decode gives an invalid colour, meaning no colour, and does not by
    // itself make the graphic fail.
    if (const auto data = unarchiver.decodeData(colorKey))
        setColor(ArchivedColor::unarchive(*data).value_or(QColor()));
    // A fresh set rather than the current one, so handles that the archive does not list are reset
    // instead of keeping older positions.
    GraphicHandles handles;
    if (const auto points = unarchiver.decodePoints(handlesKey, GraphicHandles::capacity)) {
        for (int i = 0; i < points->size(); ++i)
            handles[i] = points->at(i);
    }
    setHandles(handles);
    return !unarchiver.failed();
}

QByteArray Graphic::archivedData() const
{
    return KeyedArchiver::archivedData(*this);
}

QByteArray Graphic::archivedData(const QList<const Graphic*>& graphics)
{
    // Null entries are left out, so the positions in the archive can differ from those in the
    // given list.
    QList<const Archivable*> objects;
    for (const Graphic* graphic : graphics) {
        if (graphic)
            objects.append(graphic);
    }
    return KeyedArchiver::archivedData(objects);
}

std::vector<std::unique_ptr<Graphic>> Graphic::listFromArchive(const QByteArray& data)
{
    // Only the pixel limit restricts here; the other two are set to the largest value. The one
    // budget covers the whole list, so the images of all elements count together.
    ArchiveBudget budget(std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max(),
                         documentPixels);
    const auto objects = KeyedUnarchiver::unarchiveList(data, archivedClassNames(), nullptr, &budget);
    if (!objects)
        return {};
    std::vector<std::unique_ptr<Graphic>> graphics;
    graphics.reserve(static_cast<std::size_t>(objects->size()));
    for (const KeyedUnarchiver& object : *objects) {
        std::unique_ptr<Graphic> graphic = decode(object);
        // One element that does not decode discards the ones already read, so a caller never gets
        // a partial list. An archived empty list gives the same empty result as a failure.
        if (!graphic)
            return {};
        graphics.push_back(std::move(graphic));
    }
    return graphics;
}

QStringList Graphic::archivedClassNames()
{
    static const QStringList names = {
        QStringLiteral("Arrow"),
        QStringLiteral("ArrowNormal"),
        QStringLiteral("ArrowLine"),
        QStringLiteral("Highlighter"),
        QStringLiteral("Pen"),
        QStringLiteral("Shape"),
        QStringLiteral("ShapeRectangle"),
        QStringLiteral("ShapeCircle"),
        QStringLiteral("Overlay"),
        QStringLiteral("OverlayRectangle"),
        QStringLiteral("OverlayCircle"),
        QStringLiteral("Pixelate"),
        QStringLiteral("Text"),
        QStringLiteral("VeskImage"),
    };
    return names;
}

bool Graphic::registerArchivedClass(const QString& name, Factory factory)
{
    if (!archivedClassNames().contains(name) || !factory)
        return false;
    // A second registration under the same name replaces the earlier factory, including one of the
    // built-in entries.
    factories().insert(name, std::move(factory));
    return true;
}

std::unique_ptr<Graphic> Graphic::decode(const KeyedUnarchiver& unarchiver)
{
    if (!archivedClassNames().contains(unarchiver.className()))
        return nullptr;
    const auto factory = factories().constFind(unarchiver.className());
    // An accepted name can still lack a factory: Text and VeskImage have none until they register
    // themselves.
    if (factory == factories().constEnd())
        return nullptr;
    std::unique_ptr<Graphic> graphic = (*factory)();
    // The new object must carry the tag it was looked up by. This refuses a factory registered
    // under the wrong name and a subclass that only inherits its parent's tag, either of which
    // would be archived again as another class.
    if (!graphic || graphic->archiveClassName() != unarchiver.className())
        return nullptr;
    // The second test catches a subclass that reads its own keys after the base and answers true
    // although one of them failed.
    if (!graphic->decodeWithUnarchiver(unarchiver) || unarchiver.failed())
        return nullptr;
    return graphic;
}

std::unique_ptr<Graphic> Graphic::fromArchive(const QByteArray& data, ArchiveBudget* budget, QString* error)
{
    QString reason;
    const auto unarchiver = KeyedUnarchiver::unarchive(data, archivedClassNames(), &reason, budget);
    std::unique_ptr<Graphic> graphic = unarchiver ? decode(*unarchiver) : nullptr;
    if (!graphic && error) {
        // Unarchiving can succeed and a graphic's own keys still fail later; that later reason
        // replaces the first one. With no reason at all, as for a class without a factory, the
        // general text is used. On success the error string is not touched.
        if (unarchiver && unarchiver->failed())
            reason = unarchiver->failureReason();
        *error = reason.isEmpty() ? QStringLiteral("not a graphic") : reason;
    }
    return graphic;
}

// --- Stacking, hit tests, handles -----------------------------------------

int Graphic::indexInGraphics(const QList<Graphic*>& graphics) const
{
    // The cast is needed only because the list holds non-const pointers; nothing is changed.
    // Answers -1 when the graphic is not in the list.
    return static_cast<int>(graphics.indexOf(const_cast<Graphic*>(this)));
}

int Graphic::proposedIndexInGraphics(const QList<Graphic*>& graphics) const
{
    const bool contained = graphics.contains(const_cast<Graphic*>(this));
    const int layer = zIndex();
    int index = 0;
    // Walks down from the top until a graphic of the same or a lower layer is found and takes the
    // place above it. With layers 0, 1, 2 and a graphic of layer 1, the 2 is passed, the 1 at
    // index 1 matches and the result is 2. If all are higher, or the list is empty, the result is
    // 0.
    for (int i = static_cast<int>(graphics.size()) - 1; i >= 0; --i) {
        index = i;
        if (graphics.at(i)->zIndex() <= layer) {
            index = i + 1;
            break;
        }
    }
    // Taking the graphic out first shifts the places above it down by one. The loop stops at the
    // graphic itself at the latest, so the index is at least 1 here and the result is not
    // negative.
    return contained ? index - 1 : index;
}

int Graphic::handleUnderPoint(const QPointF& point) const
{
    const QList<int> hidden = hiddenHandles();
    // Where hit squares overlap, the lowest shown number wins. Right after creation all handles
    // lie on one point, so this answers the first one that is not hidden.
    for (int i = 0; i < std::min(numberOfHandles(), GraphicHandles::capacity); ++i) {
        if (hidden.contains(i))
            continue;
        if (isHandleAtPoint(m_handles[i], point))
            return i;
    }
    return -1;
}

bool Graphic::isHandleAtPoint(const QPointF& handlePoint, const QPointF& point)
{
    // For a handle at (100, 50) the square runs from (93, 43) up to, but not including, (107, 57).
    return pointInRect(point, QRectF(handlePoint.x() - 7.0, handlePoint.y() - 7.0, 14.0, 14.0));
}

void Graphic::drawHandlesInView(QPainter& painter, QWidget* view) const
{
    const QList<int> hidden = hiddenHandles();
    for (int i = 0; i < std::min(numberOfHandles(), GraphicHandles::capacity); ++i) {
        if (!hidden.contains(i))
            drawHandle(i, painter, view, m_handles[i]);
    }
}

void Graphic::drawHandle(int handle, QPainter& painter, QWidget* view, const QPointF& point) const
{
    Q_UNUSED(handle);
    if (!view)
        return;
    // A 10-point dot put on whole device pixels.
    const qreal ratio = std::max<qreal>(1.0, painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    // Rounds in device pixels and converts back. At a ratio of 2, an x of 5.3 becomes 10.6, then
    // 11, then 5.5, which is a whole pixel on that screen.
    const auto align = [ratio](qreal v) { return std::round(v * ratio) / ratio; };
    const QRectF rect(align(point.x() - 5.0), align(point.y() - 5.0), 10.0, 10.0);
    QPainterPath oval;
    oval.addEllipse(rect);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The soft dark ring below the dot: black at 70 %, 1 point down.
    for (int ring = 2; ring >= 1; --ring) {
        QPen pen(QColor::fromRgbF(0, 0, 0, 0.35f), ring * 1.0);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Minus 1 moves the ring down because y points up in canvas coordinates.
        painter.drawPath(oval.translated(0.0, -1.0));
    }
    painter.fillPath(oval, Qt::black);
    painter.restore();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(oval, QColor::fromRgbF(11.0f / 255.0f, 106.0f / 255.0f, 1.0f, 1.0f));
    painter.restore();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(rect);
    painter.restore();
}

void Graphic::scaleTo(double factor)
{
    GraphicHandles handles = m_handles;
    // Scales about the canvas origin, not the graphic's centre, so position and extent change
    // together: at factor 2 a handle at (10, 20) goes to (20, 40).
    for (int i = 0; i < std::min(numberOfHandles(), GraphicHandles::capacity); ++i)
        handles[i] = QPointF(handles[i].x() * factor, handles[i].y() * factor);
    setHandles(handles);
}

// --- Window ---------------------------------------------------------------

QWidget* Graphic::window() const
{
    return m_window.data();
}
void Graphic::setWindow(QWidget* window)
{
    m_window = window;
}
AnnotationWindow* Graphic::annotationWindow() const
{
    // The weak pointer turns null when the window is destroyed, so each accessor below tests the
    // result and falls back to a neutral answer.
    return AnnotationWindow::of(m_window.data());
}

QObject* Graphic::document() const
{
    const AnnotationWindow* host = annotationWindow();
    return host ? host->annotationDocument() : nullptr;
}

QWidget* Graphic::canvasView() const
{
    const AnnotationWindow* host = annotationWindow();
    return host ? host->canvasView() : nullptr;
}

QSizeF Graphic::canvasSize() const
{
    const AnnotationWindow* host = annotationWindow();
    return host ? host->canvasSize() : QSizeF();
}

double Graphic::multiplier() const
{
    const AnnotationWindow* host = annotationWindow();
    if (!host)
        return 1.0;
    const double magnification = host->canvasMagnification();
    if (magnification == 0.0 || !std::isfinite(magnification))
        return 1.0;
    // Turns a length on screen into canvas points: at magnification 2 the answer is 0.5, at 0.25
    // it is 4.
    return 1.0 / magnification;
}

// --- Members every graphic class must supply ------------------------------

int Graphic::zIndex() const
{
    notOverridden("-zIndex");
}
std::optional<QCursor> Graphic::cursorForHandle(int) const
{
    notOverridden("-cursorForHandle");
}
int Graphic::resizeByMovingHandle(int, const QPointF&, const QPointF&)
{
    notOverridden("-resizeByMovingHandle:");
}
void Graphic::translateWithDelta(const QPointF&, const QPointF&)
{
    notOverridden("-translateWithDelta:");
}
QStringList Graphic::keyPathsForSettableValues() const
{
    notOverridden("-keyPathsForSettableValues");
}
QRectF Graphic::drawingBounds() const
{
    notOverridden("-drawingBounds");
}
void Graphic::drawContents(QPainter&, QWidget*, bool, bool) const
{
    notOverridden("-drawContentsInView");
}
void Graphic::drawSelection(QPainter&, QWidget*) const
{
    notOverridden("-drawSelectionInView");
}
bool Graphic::isContentsUnderPoint(const QPointF&) const
{
    notOverridden("-isContentsUnderPoint");
}
bool Graphic::isContentsInRect(const QRectF&) const
{
    notOverridden("-isContentsInRect");
}
QStringList Graphic::keysForValuesToObserveForUndo() const
{
    notOverridden("-keysForValuesToObserveForUndo");
}

bool Graphic::didGetCreated() const
{
    return m_didGetCreated;
}

void Graphic::setDidGetCreated(bool created)
{
    // Setting the same flag again announces nothing here, unlike the other setters, which announce
    // even an unchanged value. The comparison uses the stored flag, not didGetCreated(), which a
    // subclass may answer differently.
    if (created == m_didGetCreated)
        return;
    changeValue(didGetCreatedKey, [&] { m_didGetCreated = created; });
}

// --- Shared state ---------------------------------------------------------

void Graphic::setHasShadow(bool hasShadow)
{
    changeValue(hasShadowKey, [&] { m_hasShadow = hasShadow; });
}

void Graphic::setColor(const QColor& color)
{
    changeValue(colorKey, [&] { m_color = color; });
}

void Graphic::setSize(double size)
{
    // The size is stored as given; only strokeWidthForSize reduces it to a step. The hook runs
    // inside the change, so caches are renewed before anyone is told of it.
    changeValue(sizeKey, [&] {
        m_size = size;
        sizeDidChange();
    });
}

void Graphic::setHandles(const GraphicHandles& handles)
{
    // handlesDidChange must run before the announcement, since listeners may ask for the new
    // bounds or repaint at once.
    changeValue(handlesKey, [&] {
        m_handles = handles;
        handlesDidChange();
    });
}

QVariant Graphic::valueForKey(const QString& key) const
{
    // changeValue takes the old value for undo from here. A subclass that adds a key must answer
    // it in its override, or the announcement carries an invalid old value.
    if (key == colorKey)
        return m_color;
    if (key == sizeKey)
        return m_size;
    if (key == hasShadowKey)
        return m_hasShadow;
    if (key == handlesKey)
        return QVariant::fromValue(m_handles);
    if (key == didGetCreatedKey)
        return m_didGetCreated;
    return {};
}

bool Graphic::setValueForKey(const QString& key, const QVariant& value)
{
    if (key == colorKey) {
        // An invalid variant is accepted and clears the colour, because value() then gives an
        // invalid QColor.
        if (value.isValid() && value.typeId() != QMetaType::QColor)
            return false;
        setColor(value.value<QColor>());
        return true;
    }
    if (key == sizeKey || key == hasShadowKey || key == didGetCreatedKey) {
        if (key == sizeKey) {
            bool isNumber = false;
            const double size = value.toDouble(&isNumber);
            // Text is refused explicitly, since a string such as "2" would convert to a number
            // without complaint.
            if (!isNumber || value.typeId() == QMetaType::QString)
                return false;
            setSize(size);
        } else {
            if (value.typeId() != QMetaType::Bool)
                return false;
            if (key == hasShadowKey)
                setHasShadow(value.toBool());
            else
                setDidGetCreated(value.toBool());
        }
        return true;
    }
    if (key == handlesKey) {
        if (!value.canConvert<GraphicHandles>() || value.typeId() != qMetaTypeId<GraphicHandles>())
            return false;
        setHandles(value.value<GraphicHandles>());
        return true;
    }
    return false;
}

void Graphic::changeValue(const QString& key, const std::function<void()>& apply)
{
    // The old value and old bounds must be read before apply runs; afterwards only the new ones
    // exist. The base key lists throw at this stage too, so a class that lacks them fails before
    // anything has changed.
    const QVariant oldValue = valueForKey(key);
    const bool affectsBounds = keyPathsForValuesAffectingDrawingBounds().contains(key);
    const QRectF oldBounds = affectsBounds ? drawingBounds() : QRectF();
    apply();
    // The property comes first, then the contents, then the bounds. Setting a size from 1 to 2
    // where both lists name "size" emits "size" with 1, "drawingContents" with no value and
    // "drawingBounds" with the old rectangle.
    emit valueChanged(key, oldValue);
    if (keyPathsForValuesAffectingDrawingContents().contains(key))
        emit valueChanged(drawingContentsKey, QVariant());
    if (affectsBounds)
        emit valueChanged(drawingBoundsKey, oldBounds);
}

void Graphic::announceUndoKeysChange(const QStringList& oldKeys)
{
    // Emitted directly because changeValue would ask valueForKey for the old value, and this key
    // has none there. Call it once the new key set is in force, as listeners read the set again on
    // this signal.
    emit valueChanged(undoKeysKey, oldKeys);
}
