#pragma once

#include "annotate/archive/Archivable.h"
#include "annotate/graphics/GraphicHandles.h"
#include "annotate/graphics/GraphicShadow.h"

#include <QColor>
#include <QCursor>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class AnnotationWindow;
class ArchiveBudget;
class KeyedArchiver;
class KeyedUnarchiver;
class QPainter;
class QWidget;

// Raised by the members every graphic class must supply when a class does not:
// a programming error, never a state a user can reach.
class InternalInconsistencyException : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

// The base of every annotation graphic: arrows, lines and highlighter bars, pen
// strokes, rectangles and ovals, spotlights, pixelation, text, pictures and emoji.
// It holds what they share (colour, size step, shadow switch, eight handles, the
// window), registers the editor's graphic defaults, archives graphics, finds the
// graphic and handle under the mouse, draws selection handles and decides the
// stacking position. Coordinates are the canvas's: origin at the bottom left, y
// up; the canvas flips its painter once, so drawing code works in these
// coordinates as they are.
//
// A graphic is made by the canvas at mouse-down (createAtPoint, which runs
// initAtPoint), or read from an archive (fromArchive / decode), which gives it no
// window. Graphics live on the main thread.
//
// Observing changes (undo and repainting)
// ---------------------------------------
// Every change of a property goes through setValueForKey() or a typed setter and
// is announced once, after it happened, by
//     valueChanged(key, oldValue)
// with the property's key name ("color", "size", "hasShadow", "handles",
// "points", "isInverted", ...) and its value before the change, as
// valueForKey() answers it. After a property announcement the graphic also
// announces
//     valueChanged("drawingContents", QVariant())   when the key is one of
//                                                   keyPathsForValuesAffectingDrawingContents()
//     valueChanged("drawingBounds", old bounds)     when the key is one of
//                                                   keyPathsForValuesAffectingDrawingBounds()
// (old bounds: the QRectF drawingBounds() answered before the change), so the
// canvas repaints the old and new area. A graphic whose set of undo keys changes
// announces valueChanged("keysForValuesToObserveForUndo", old key list); the
// document then re-reads keysForValuesToObserveForUndo() and records only those
// keys. Undoing is setValueForKey(key, oldValue), which announces like any change.
class Graphic : public QObject, public Archivable
{
    Q_OBJECT
public:
    static inline const QString colorKey = QStringLiteral("color");
    static inline const QString sizeKey = QStringLiteral("size");
    static inline const QString hasShadowKey = QStringLiteral("hasShadow");
    static inline const QString handlesKey = QStringLiteral("handles");
    static inline const QString didGetCreatedKey = QStringLiteral("didGetCreated");
    static inline const QString hasOutlineKey = QStringLiteral("hasOutline");
    static inline const QString isBoldKey = QStringLiteral("isBold");
    static inline const QString fontSizeKey = QStringLiteral("fontSize");
    static inline const QString fontNameKey = QStringLiteral("fontName");
    static inline const QString drawingContentsKey = QStringLiteral("drawingContents");
    static inline const QString drawingBoundsKey = QStringLiteral("drawingBounds");
    static inline const QString undoKeysKey = QStringLiteral("keysForValuesToObserveForUndo");

    ~Graphic() override;

    // --- Class level -------------------------------------------------------

    // Registers the graphic defaults ("color", "size", "hasShadow",
    // "hasOutline", "isBold", "fontSize", "fontName") in the standard user
    // defaults. Launch and a reset of the preferences call it.
    static void registerDefaults();
    // The colour 255, 97, 145.
    static QColor defaultColor();
    // 2, 4 or 8 points for the size steps 0, 1 and 2. Other values take the
    // nearest step; a value that is not a number reads as step 1.
    static double strokeWidthForSize(double size);
    // The step 0, 1 or 2 nearest to a size; 1 for a value that is not finite.
    static int nearestSizeStep(double size);
    static bool supportsSecureCoding() { return true; }

    // The topmost graphic (last in the list first) whose drawingBounds() hold the
    // point and whose handle or contents are under it; the handle number, -1 for
    // the contents, goes into *handle. Null, with *handle untouched, when none is.
    static Graphic* graphicUnderPoint(const QPointF& point, int* handle, const QList<Graphic*>& graphics);

    // Makes a graphic of class T for the current tool at a mouse-down point.
    template <class T> static std::unique_ptr<T> createAtPoint(const QPointF& point, QWidget* window)
    {
        auto graphic = std::make_unique<T>();
        graphic->initAtPoint(point, window);
        return graphic;
    }

    // --- Members every class answers (the base answers as noted) -----------

    // 4 in the base.
    virtual int numberOfHandles() const;
    // Handles neither drawn nor hit; none in the base.
    virtual QList<int> hiddenHandles() const;
    // Raise "+creationSizingHandle has not been overridden." and so on.
    virtual int creationSizingHandle() const;
    virtual QString creationCursor() const;
    virtual QStringList keyPathsForValuesAffectingDrawingContents() const;
    virtual QStringList keyPathsForValuesAffectingDrawingBounds() const;

    // The archive tag: the class's name. Raises "-archiveClassName has not been
    // overridden." in the base.
    QString archiveClassName() const override;

    // --- Creation ----------------------------------------------------------

    // Keeps the window (weakly), takes colour, size step and shadow switch from
    // the user defaults (an unreadable "color" gives black, which is then
    // stored), and puts every handle on the point. Subclasses call the base first.
    virtual void initAtPoint(const QPointF& point, QWidget* window);

    // --- Archive -----------------------------------------------------------

    // "color" (data: the colour's archive), "size" (4-byte real), "hasShadow"
    // (bool), "handles" (numberOfHandles() points). Subclasses add their keys
    // after calling the base.
    void encodeWithArchiver(KeyedArchiver& archiver) const override;
    // Reads the keys above (at most 8 handles; the rest reset to the zero point).
    // False when a key has the wrong type or breaks a bound; subclasses call the
    // base first and read their keys only when it succeeded.
    virtual bool decodeWithUnarchiver(const KeyedUnarchiver& unarchiver);
    // The archive data of this graphic.
    QByteArray archivedData() const;
    // A graphic of its own class from one object of an archive, or null when the
    // class is not a graphic class or the object does not decode.
    static std::unique_ptr<Graphic> decode(const KeyedUnarchiver& unarchiver);
    // The same from archive data; a budget shared by several archives bounds
    // their work together (the clipboard's).
    static std::unique_ptr<Graphic> fromArchive(const QByteArray& data, ArchiveBudget* budget = nullptr,
                                                QString* error = nullptr);
    // One archive whose root is the list of graphics, in order (the document
    // keeps its graphics this way), and the graphics read back from it: empty
    // when the data is not such an archive or any element does not decode. All
    // its images together may hold at most documentPixels pixels (twice what one
    // image may).
    static constexpr qint64 documentPixels = 200LL * 1000 * 1000;
    static QByteArray archivedData(const QList<const Graphic*>& graphics);
    static std::vector<std::unique_ptr<Graphic>> listFromArchive(const QByteArray& data);
    // The class names of the graphic tree, the only ones the decoder accepts:
    // Arrow, ArrowNormal, ArrowLine, Highlighter, Pen, Shape, ShapeRectangle,
    // ShapeCircle, Overlay, OverlayRectangle, OverlayCircle, Pixelate, Text,
    // VeskImage.
    static QStringList archivedClassNames();
    // Lets a graphic class kept in another file take part in decoding (Text and
    // VeskImage register themselves this way; the classes of this folder's own
    // tree are known to the decoder already). Only names in archivedClassNames()
    // are taken; answers whether the factory was registered.
    using Factory = std::function<std::unique_ptr<Graphic>()>;
    static bool registerArchivedClass(const QString& name, Factory factory);

    // --- Stacking, hit tests, handles --------------------------------------

    int indexInGraphics(const QList<Graphic*>& graphics) const;
    // The index at which this graphic belongs by its layer: above every graphic
    // of its own or a lower zIndex, below every graphic of a higher one. One less
    // when the list already holds it.
    int proposedIndexInGraphics(const QList<Graphic*>& graphics) const;
    // The first shown handle whose hit area holds the point, else -1.
    int handleUnderPoint(const QPointF& point) const;
    // Whether the point lies in the 14 x 14 square whose origin is the handle
    // point minus 7 (minimum edges inside, maximum edges outside).
    static bool isHandleAtPoint(const QPointF& handlePoint, const QPointF& point);
    void drawHandlesInView(QPainter& painter, QWidget* view) const;
    virtual void drawHandle(int handle, QPainter& painter, QWidget* view, const QPointF& point) const;
    // Multiplies every meaningful handle by the factor.
    virtual void scaleTo(double factor);

    // --- Window ------------------------------------------------------------

    QWidget* window() const;
    void setWindow(QWidget* window);
    // The window's editor interface; null without a window or when the window has none.
    AnnotationWindow* annotationWindow() const;
    QObject* document() const;
    QWidget* canvasView() const;
    // The canvas's size in its points; empty without a canvas.
    QSizeF canvasSize() const;
    // 1 / the canvas's magnification; 1 without a window or at magnification 0.
    double multiplier() const;

    // --- Members every graphic class must supply ---------------------------
    // The base raises InternalInconsistencyException("-zIndex has not been
    // overridden.") and so on.

    virtual int zIndex() const;
    // The cursor over a handle (-1: the contents); nothing when there is none.
    virtual std::optional<QCursor> cursorForHandle(int handle) const;
    // Moves one handle; answers the handle the drag continues with.
    virtual int resizeByMovingHandle(int handle, const QPointF& delta, const QPointF& location);
    virtual void translateWithDelta(const QPointF& delta, const QPointF& location);
    virtual QStringList keyPathsForSettableValues() const;
    virtual QRectF drawingBounds() const;
    virtual void drawContents(QPainter& painter, QWidget* view, bool isBeingCreated,
                              bool isBeingEdited) const;
    virtual void drawSelection(QPainter& painter, QWidget* view) const;
    virtual bool isContentsUnderPoint(const QPointF& point) const;
    virtual bool isContentsInRect(const QRectF& rect) const;
    virtual QStringList keysForValuesToObserveForUndo() const;

    // Whether a graphic just dragged out is big enough to keep; the base answers
    // the stored flag (false until set).
    virtual bool didGetCreated() const;
    void setDidGetCreated(bool created);

    // --- Shared state ------------------------------------------------------

    bool hasShadow() const { return m_hasShadow; }
    void setHasShadow(bool hasShadow);
    // Invalid when the graphic has no colour (it then paints no colour).
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    double size() const { return m_size; }
    void setSize(double size);
    const GraphicHandles& handles() const { return m_handles; }
    void setHandles(const GraphicHandles& handles);
    QPointF handle(int index) const { return m_handles[index]; }

    // Key-value access for undo and the editor's controls. valueForKey answers an
    // invalid value for an unknown key; setValueForKey answers false for an
    // unknown key or a value of the wrong type. Values: "color" QColor (invalid:
    // none), "size" double, "hasShadow" bool, "handles" GraphicHandles,
    // "didGetCreated" bool; subclasses add theirs.
    virtual QVariant valueForKey(const QString& key) const;
    virtual bool setValueForKey(const QString& key, const QVariant& value);

    // Changes each time the graphic announces a change, and differs between
    // graphics: what was painted for one stamp can be painted again for it.
    quint64 changeStamp() const { return m_changeStamp; }

signals:
    // See "Observing changes" above.
    void valueChanged(const QString& key, const QVariant& oldValue);

protected:
    Graphic();

    // Runs `apply`, then announces the change of `key` with the value it had
    // before, and the drawing keys it affects.
    void changeValue(const QString& key, const std::function<void()>& apply);
    // Announces that keysForValuesToObserveForUndo() now answers another set.
    void announceUndoKeysChange(const QStringList& oldKeys);
    // Called after the handles or the size changed (caches depending on them).
    virtual void handlesDidChange() {}
    virtual void sizeDidChange() {}

    [[noreturn]] static void notOverridden(const char* member);

    // The shadow last painted (see GraphicShadow).
    mutable GraphicShadow::Cache m_shadowCache;

private:
    bool m_hasShadow = false;
    bool m_didGetCreated = false;
    QPointer<QWidget> m_window;
    QColor m_color;
    double m_size = 0.0;
    GraphicHandles m_handles;
    quint64 m_changeStamp = 0;
};
