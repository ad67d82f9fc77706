/*
 * Lays out, draws, resizes, archives and edits a text box on the canvas. Seven handles define the
 * box, and handlesDidChange() turns them into m_bounds, a y-up rectangle whose top() is the lower
 * edge. layoutLines() is the shared measuring step: the sizing methods use it to fit the box, and
 * paths() uses it to build the cached glyph shapes for drawing. During editing a QTextEdit feeds
 * its text back into m_contents and the box is refitted after each change. Property setters go
 * through change(), while loading, typing and measuring write some fields directly.
 */
#include "annotate/graphics/Text.h"

#include "annotate/archive/KeyedArchiver.h"
#include "annotate/archive/KeyedUnarchiver.h"
#include "annotate/canvas/AnnotationWindow.h"
#include "foundation/ui/style/KivraColors.h"
#include "foundation/ui/style/VeskFonts.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "platform/UserDefaults.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextEdit>
#include <QTextLayout>
#include <QWidget>

#include <cmath>
#include <limits>

namespace {

// layoutLines() wraps only at widths above zero and below this value.
constexpr double unlimited = 3.4028234663852886e38;

// Left and top edges count as inside, right and bottom edges do not, so two adjoining boxes never
// both claim a point on their common edge.
bool pointInRect(const QPointF& point, const QRectF& rect)
{
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() &&
           point.y() < rect.bottom();
}

} // namespace

Text::Text() : m_fontName(Zovodazarize::annotationFont()) {}

void Text::registerArchiveClass()
{
    // The static initialiser runs once, so repeated calls register the class a single time.
    static const bool registered =
        Graphic::registerArchivedClass(archiveName, [] { return std::make_unique<Text>(); });
    Q_UNUSED(registered);
}

// Maps a size step to a font size: the step is clamped to 0..2 and truncated, so 1.9 gives 28 and
// 5 gives 43. Non-finite input is caught first because converting NaN to int is undefined.
double Text::fontSizeForSize(double size)
{
    static const double sizes[] = {20.0, 28.0, 43.0};
    if (!std::isfinite(size))
        return sizes[1];
    return sizes[static_cast<int>(std::clamp(size, 0.0, 2.0))];
}

// Takes the style of a new text from the user defaults. The fields are assigned directly, not
// through the setters, so change() is not run for them and setFontSize() does not write to the
// defaults.
void Text::initAtPoint(const QPointF& point, QWidget* window)
{
    Graphic::initAtPoint(point, window);
    UserDefaults& defaults = UserDefaults::standard();
    bool isNumber = false;
    double size = defaults.objectForKey(fontSizeKey).toDouble(&isNumber);
    // A missing, non-numeric, zero or negative default falls back to 28, the middle step.
    if (!isNumber || !std::isfinite(size) || size <= 0)
        size = fontSizeForSize(1);
    m_fontSize = size * multiplier();
    m_fontAlignment = defaults.doubleForKey(fontAlignmentKey);
    m_fontName = Zovodazarize::annotationFont();
    m_hasOutline = defaults.boolForKey(hasOutlineKey);
    m_isItalic = defaults.boolForKey(isItalicKey);
    m_isBold = defaults.boolForKey(isBoldKey);
    m_contents = QStringLiteral("Text");
}

// ---- Properties

void Text::setContents(const QString& contents)
{
    change(contentsKey, [&] { m_contents = contents; });
}

void Text::setHasOutline(bool hasOutline)
{
    change(hasOutlineKey, [&] { m_hasOutline = hasOutline; });
}

void Text::setIsBold(bool isBold)
{
    change(isBoldKey, [&] { m_isBold = isBold; });
}

void Text::setIsItalic(bool isItalic)
{
    change(isItalicKey, [&] { m_isItalic = isItalic; });
}

void Text::setIsUnderlined(bool isUnderlined)
{
    change(isUnderlinedKey, [&] { m_isUnderlined = isUnderlined; });
}

// Accepts either a size step or a real font size. Values up to 3 are steps, so 2 becomes 43 times
// multiplier(); anything between 3 and 10 is raised to 10, so 7 becomes 10; larger values are kept
// as they are.
void Text::setFontSize(double fontSize)
{
    double size = fontSize;
    if (!std::isfinite(size) || size <= 3)
        size = fontSizeForSize(size) * multiplier();
    else if (size < 10)
        size = 10;
    change(fontSizeKey, [&] { m_fontSize = size; });
    // The defaults are updated along with the property, under the same key that initAtPoint()
    // reads.
    UserDefaults::standard().setDouble(fontSizeKey, size);
    UserDefaults::standard().synchronize();
}

void Text::setFontAlignment(double alignment)
{
    change(fontAlignmentKey, [&] { m_fontAlignment = alignment; });
}

void Text::setFontName(const QString& name)
{
    change(fontNameKey, [&] { m_fontName = name; });
}

void Text::setHasUserSpecifiedWidth(bool specified)
{
    change(hasUserSpecifiedWidthKey, [&] { m_hasUserSpecifiedWidth = specified; });
}

void Text::setTextContainerWidth(std::optional<double> width)
{
    change(textContainerWidthKey, [&] { m_textContainerWidth = width; });
}

QFont Text::font() const
{
    // The name is tried among the bundled faces first and otherwise handed to Qt, which picks a
    // substitute if it has no such family.
    QFont font = VeskFonts::hasFace(m_fontName) ? VeskFonts::fontNamed(m_fontName, 0) : QFont(m_fontName);
    // Points of the picture are pixels of the painter.
    font.setPixelSize(std::max(1, int(std::lround(m_fontSize))));
    // Italic and bold are only switched on, never off, so a face that is already bold or italic by
    // itself keeps its style.
    if (m_isItalic)
        font.setItalic(true);
    if (m_isBold)
        font.setBold(true);
    font.setUnderline(m_isUnderlined);
    return font;
}

// Returns the stroke width as a percentage of the font size; paths() multiplies it back. Example:
// font size 28 at size 1 gives ceil(28 / 24) * 1.75 = 3.5, a stroke of 7 and a result of 25. The
// stroke is at least 5 wide.
double Text::outlineSize() const
{
    const double k = size() == 0 ? 0.5 : size() == 1 ? 1.75 : 2.5;
    const double a = std::ceil(m_fontSize / 24.0) * k;
    const double width = a < 2.5 ? 5.0 : 2.0 * a;
    return width / m_fontSize * 100.0;
}

// ---- Measuring

std::vector<Text::Line> Text::layoutLines(double width, QSizeF* used, int* lineCount) const
{
    // Breaks the contents into lines, with y running down from 0 at the top of the box. Each
    // line's origin.x temporarily carries its natural width, which paths() needs for alignment and
    // then replaces by a real x position. The used size and line count are optional outputs.
    const QFont textFont = font();
    // Empty contents are measured as one letter so that the box keeps the height of a line. The
    // lines returned then hold that letter, so drawing has to test m_contents itself.
    const QString text = m_contents.isEmpty() ? QStringLiteral("I") : m_contents;
    const bool wraps = width > 0 && width < unlimited;
    std::vector<Line> lines;
    double y = 0;
    double widest = 0;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        QTextLayout layout(paragraph, textFont);
        QTextOption option;
        option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Without wrapping the line still needs some width, so it gets one too large for text
            // to reach.
            line.setLineWidth(wraps ? width : 1e9);
            const double natural = line.naturalTextWidth();
            widest = std::max(widest, natural);
            lines.push_back(
                {paragraph.mid(line.textStart(), line.textLength()), QPointF(natural, y), line.ascent()});
            y += line.height();
        }
        layout.endLayout();
        if (paragraph.isEmpty() && lines.empty())
            y += QFontMetricsF(textFont).height();
    }
    if (used)
        *used = QSizeF(widest, y);
    if (lineCount)
        *lineCount = std::max(1, int(lines.size()));
    return lines;
}

// Rounds up to a whole device pixel, not to the closest one, so a measured size is not cut short:
// 10.2 at a scale of 2 becomes 10.5. Negative values therefore move towards zero. Without a canvas
// view the scale is 1.
double Text::alignToNearestPixel(double value) const
{
    const QWidget* view = canvasView();
    const double scale = view ? view->devicePixelRatioF() : 1.0;
    return std::ceil(value * scale) / scale;
}

// Measures the text wrapped at the given width. It also updates m_numberOfLines, which dragging
// the bottom handle relies on.
QSizeF Text::naturalSizeForTextContainerWidth(double width)
{
    QSizeF used;
    int lines = 1;
    layoutLines(width, &used, &lines);
    m_numberOfLines = m_contents.isEmpty() ? 1 : lines;
    double w = used.width();
    // A width chosen by the user wins over the measured one, so the box stays that wide even when
    // its text is shorter.
    if (m_hasUserSpecifiedWidth && m_textContainerWidth)
        w = static_cast<float>(*m_textContainerWidth);
    return QSizeF(alignToNearestPixel(w), alignToNearestPixel(used.height()));
}

// Fits the box to its text by moving the bottom right handle, which leaves the top left corner in
// place. With a box of 100 by 30 and text needing 120 by 50, the handle moves by (20, -20), since
// y points up. Undo observation of the handles is off meanwhile because this size follows from the
// contents.
void Text::setSizeToMatchContents()
{
    undoRegistrationForHandlesChangeDisabled(true);
    const QSizeF natural = naturalSizeForTextContainerWidth(
        m_textContainerWidth ? static_cast<float>(*m_textContainerWidth) : 0.0);
    resizeByMovingHandle(
        4, QPointF(natural.width() - m_bounds.width(), -(natural.height() - m_bounds.height())), QPointF());
    undoRegistrationForHandlesChangeDisabled(false);
}

void Text::undoRegistrationForHandlesChangeDisabled(bool disabled)
{
    // The key list depends on the flag, so the old list has to be taken before the flag changes.
    // The flag is not counted: a nested pair of calls would switch observation back on at the
    // inner call's end.
    const QStringList keys = keysForValuesToObserveForUndo();
    m_handlesBeingChangedToMatchContents = disabled;
    announceUndoKeysChange(keys);
}

// ---- Geometry

void Text::handlesDidChange()
{
    const GraphicHandles& h = handles();
    // Handle 3 is the bottom left corner, 4 the bottom right and 6 the top left. An open editor is
    // moved along only when the change does not come from fitting the box to its contents.
    m_bounds = QRectF(h[3].x(), h[3].y(), h[4].x() - h[3].x(), h[6].y() - h[3].y());
    if (!m_handlesBeingChangedToMatchContents && m_textView)
        m_textView->setGeometry(m_bounds.toRect());
}

void Text::setEdges(double left, double right, double bottom, double top)
{
    // Derives all seven handles from four edges and sets them in one go, so they stay consistent:
    // 0 and 1 are the left and right middles, 2 the bottom middle, and 3 to 6 the corners,
    // counterclockwise from the bottom left.
    const double middle = (bottom + top) / 2;
    GraphicHandles next = handles();
    next[0] = QPointF(left, middle);
    next[1] = QPointF(right, middle);
    next[2] = QPointF(left + (right - left) / 2, bottom);
    next[3] = QPointF(left, bottom);
    next[4] = QPointF(right, bottom);
    next[5] = QPointF(right, top);
    next[6] = QPointF(left, top);
    setHandles(next);
}

// Moves the edges that belong to the handle and returns the handle with which the drag has to
// continue. Corners move two edges, the side handles fix the wrapping width, and handle 2 moves no
// edge but changes the font size.
int Text::resizeByMovingHandle(int handle, const QPointF& delta, const QPointF&)
{
    const GraphicHandles& h = handles();
    double left = h[3].x();
    double right = h[4].x();
    double bottom = h[3].y();
    double top = h[6].y();
    if (handle == 1 || handle == 4 || handle == 5)
        right += delta.x();
    if (handle == 0 || handle == 3 || handle == 6)
        left += delta.x();
    if (handle == 3 || handle == 4)
        bottom += delta.y();
    if (handle == 5 || handle == 6)
        top += delta.y();
    // Dragged past the opposite side, the edges swap and the handle becomes its mirror image. With
    // left 10 and right 50, moving handle 1 by -60 gives left -10 and right 10, and the drag goes
    // on with handle 0.
    if (left > right) {
        std::swap(left, right);
        switch (handle) {
        case 0:
            handle = 1;
            break;
        case 1:
            handle = 0;
            break;
        case 3:
            handle = 4;
            break;
        case 4:
            handle = 3;
            break;
        case 5:
            handle = 6;
            break;
        case 6:
            handle = 5;
            break;
        }
    }
    if (bottom > top) {
        std::swap(bottom, top);
        switch (handle) {
        case 3:
            handle = 6;
            break;
        case 6:
            handle = 3;
            break;
        case 4:
            handle = 5;
            break;
        case 5:
            handle = 4;
            break;
        }
    }
    // A side handle sets the width and lets the height follow from the rewrapped text, with the
    // top edge fixed.
    if (handle == 0 || handle == 1) {
        const double width = right - left;
        const bool wasSpecified = m_hasUserSpecifiedWidth;
        const std::optional<double> wasWidth = m_textContainerWidth;
        // The new width is put in place only for measuring. The old values return before the
        // setters run, so that change() starts from the true previous state.
        m_hasUserSpecifiedWidth = true;
        m_textContainerWidth = width;
        const QSizeF natural = naturalSizeForTextContainerWidth(width);
        m_hasUserSpecifiedWidth = wasSpecified;
        m_textContainerWidth = wasWidth;
        bottom = top - natural.height();
        setTextContainerWidth(width);
        setHasUserSpecifiedWidth(true);
    }
    setEdges(left, right, bottom, top);
    if (handle == 2) {
        // The drag is shared among the lines so that the text height roughly follows the pointer:
        // pulling down by 30 on three lines adds 10 to the font size.
        const double dy = delta.y() / std::max(1, m_numberOfLines);
        setFontSize(m_fontSize - dy);
        UserDefaults::standard().setDouble(fontSizeKey, m_fontSize);
    }
    return handle;
}

void Text::translateWithDelta(const QPointF& delta, const QPointF&)
{
    GraphicHandles next = handles();
    for (int i = 0; i < 7; ++i)
        next[i] += delta;
    setHandles(next);
}

void Text::scaleTo(double factor)
{
    // The old box and corner are saved first because refitting replaces both.
    const QRectF old = m_bounds;
    const QPointF corner = handles()[3];
    setFontSize(m_fontSize * factor);
    setFontSize(multiplier() * m_fontSize);
    setSizeToMatchContents();
    const double grown = m_bounds.height() - old.height();
    // Refitting keeps the top edge, so the bottom has dropped by the growth, which is added back
    // here. With factor 2, corner y 40 and growth 30, the bottom lies at 10 after refitting; a
    // shift of 80 + 30 - 40 = 70 brings it to 80, twice its old height.
    const QPointF delta(alignToNearestPixel(corner.x() * factor - corner.x()),
                        alignToNearestPixel(factor * corner.y() + grown - corner.y()));
    translateWithDelta(delta, QPointF());
}

QRectF Text::drawingBounds() const
{
    QRectF bounds = m_bounds.adjusted(-7, -24, 7, 24);
    // The minimum width is gained on the right, as setWidth() keeps the left edge.
    if (bounds.width() < 100)
        bounds.setWidth(100);
    return bounds;
}

bool Text::isContentsUnderPoint(const QPointF& point) const
{
    return pointInRect(point, m_bounds);
}

bool Text::isContentsInRect(const QRectF& rect) const
{
    return rect.intersects(m_bounds);
}

std::optional<QCursor> Text::cursorForHandle(int handle) const
{
    // Handle -1 stands for the body of the text. The corner handles 3 to 6 get no cursor of their
    // own.
    switch (handle) {
    case -1:
        return QCursor(Qt::OpenHandCursor);
    case 0:
    case 1:
        return QCursor(Qt::SizeHorCursor);
    case 2:
        return QCursor(Qt::SizeVerCursor);
    default:
        return std::nullopt;
    }
}

// ---- Key sets

QStringList Text::keyPathsForSettableValues() const
{
    return {colorKey,    sizeKey,     fontAlignmentKey, isBoldKey,  isUnderlinedKey,
            isItalicKey, fontSizeKey, hasOutlineKey,    fontNameKey};
}

QStringList Text::keyPathsForValuesAffectingDrawingContents() const
{
    return {colorKey, isUnderlinedKey, hasOutlineKey, contentsKey, fontAlignmentKey};
}

QStringList Text::keyPathsForValuesAffectingDrawingBounds() const
{
    return {handlesKey, isBoldKey, isItalicKey, fontSizeKey, fontNameKey};
}

QStringList Text::keysForValuesToObserveForUndo() const
{
    QStringList keys{isBoldKey,     isUnderlinedKey,       isItalicKey,
                     fontNameKey,   fontSizeKey,           colorKey,
                     hasOutlineKey, textContainerWidthKey, hasUserSpecifiedWidthKey};
    // While the box is being fitted to its contents the handles are left out, so that derived size
    // changes are not observed for undo.
    if (!m_handlesBeingChangedToMatchContents)
        keys.prepend(handlesKey);
    return keys;
}

QVariant Text::valueForKey(const QString& key) const
{
    if (key == hasOutlineKey)
        return m_hasOutline;
    if (key == isBoldKey)
        return m_isBold;
    if (key == isItalicKey)
        return m_isItalic;
    if (key == isUnderlinedKey)
        return m_isUnderlined;
    if (key == fontSizeKey)
        return m_fontSize;
    if (key == fontAlignmentKey)
        return m_fontAlignment;
    if (key == fontNameKey)
        return m_fontName;
    if (key == hasUserSpecifiedWidthKey)
        return m_hasUserSpecifiedWidth;
    // An unset width is reported as an invalid QVariant, which setValueForKey() accepts in turn to
    // clear it.
    if (key == textContainerWidthKey)
        return m_textContainerWidth ? QVariant(*m_textContainerWidth) : QVariant();
    if (key == contentsKey)
        return m_contents;
    return Graphic::valueForKey(key);
}

// Sets a property from a variant and returns false, changing nothing, when the type does not fit
// the key. Keys not handled here go to the base class.
bool Text::setValueForKey(const QString& key, const QVariant& value)
{
    const auto isBool = value.typeId() == QMetaType::Bool;
    bool isNumber = false;
    const double number = value.toDouble(&isNumber);
    // QVariant would also convert strings and booleans to a number, so both are excluded
    // explicitly: the string "12" is refused as a font size.
    const bool numeric =
        isNumber && value.typeId() != QMetaType::QString && value.typeId() != QMetaType::Bool;
    if (key == hasOutlineKey || key == isBoldKey || key == isItalicKey || key == isUnderlinedKey ||
        key == hasUserSpecifiedWidthKey) {
        if (!isBool)
            return false;
        const bool on = value.toBool();
        if (key == hasOutlineKey)
            setHasOutline(on);
        else if (key == isBoldKey)
            setIsBold(on);
        else if (key == isItalicKey)
            setIsItalic(on);
        else if (key == isUnderlinedKey)
            setIsUnderlined(on);
        else
            setHasUserSpecifiedWidth(on);
        return true;
    }
    if (key == fontSizeKey || key == fontAlignmentKey) {
        if (!numeric)
            return false;
        if (key == fontSizeKey)
            setFontSize(number);
        else
            setFontAlignment(number);
        return true;
    }
    if (key == fontNameKey || key == contentsKey) {
        if (value.typeId() != QMetaType::QString)
            return false;
        if (key == fontNameKey)
            setFontName(value.toString());
        else
            setContents(value.toString());
        return true;
    }
    if (key == textContainerWidthKey) {
        if (!value.isValid()) {
            setTextContainerWidth(std::nullopt);
            return true;
        }
        if (!numeric || !std::isfinite(number))
            return false;
        setTextContainerWidth(number);
        return true;
    }
    return Graphic::setValueForKey(key, value);
}

// ---- Archive

void Text::encodeWithArchiver(KeyedArchiver& archiver) const
{
    Graphic::encodeWithArchiver(archiver);
    archiver.encodeString(fontNameKey, m_fontName);
    archiver.encodeFloat(fontSizeKey, static_cast<float>(m_fontSize));
    archiver.encodeFloat(fontAlignmentKey, static_cast<float>(m_fontAlignment));
    archiver.encodeBool(isItalicKey, m_isItalic);
    archiver.encodeBool(isBoldKey, m_isBold);
    archiver.encodeBool(hasOutlineKey, m_hasOutline);
    archiver.encodeString(contentsKey, m_contents);
    archiver.encodeBool(hasUserSpecifiedWidthKey, m_hasUserSpecifiedWidth);
    // The key is written only when a width is set; its absence reads back as no width.
    if (m_textContainerWidth)
        archiver.encodeDouble(textContainerWidthKey, *m_textContainerWidth);
}

bool Text::decodeWithUnarchiver(const KeyedUnarchiver& unarchiver)
{
    if (!Graphic::decodeWithUnarchiver(unarchiver))
        return false;
    // All values are read before the failure check, so a damaged archive leaves the fields of this
    // class untouched, although the base class has already decoded its own.
    const auto contents = unarchiver.decodeString(contentsKey);
    const auto name = unarchiver.decodeString(fontNameKey);
    const auto alignment = unarchiver.decodeFloat(fontAlignmentKey);
    const auto fontSize = unarchiver.decodeFloat(fontSizeKey);
    const auto italic = unarchiver.decodeBool(isItalicKey);
    const auto bold = unarchiver.decodeBool(isBoldKey);
    const auto outline = unarchiver.decodeBool(hasOutlineKey);
    const auto specified = unarchiver.decodeBool(hasUserSpecifiedWidthKey);
    const auto width = unarchiver.decodeNumber(textContainerWidthKey);
    if (unarchiver.failed())
        return false;
    if (width && std::abs(*width) > KeyedUnarchiver::coordinateLimit) {
        unarchiver.fail(QStringLiteral("textContainerWidth out of range"));
        return false;
    }
    m_contents = contents.value_or(QString());
    // A missing name or font size keeps the current value, whereas the other missing values are
    // reset to a default.
    if (name)
        setFontName(*name);
    setFontAlignment(alignment.value_or(0.0f));
    // The setter's rules apply to stored sizes too, so an archived 6 comes back as 10.
    if (fontSize)
        setFontSize(*fontSize);
    setIsItalic(italic.value_or(false));
    setIsBold(bold.value_or(false));
    setHasOutline(outline.value_or(false));
    setHasUserSpecifiedWidth(specified.value_or(false));
    setTextContainerWidth(width);
    return true;
}

// ---- Editing

QTextEdit* Text::newEditingView()
{
    // Editing needs a wrapping width. A box already wider than 20 keeps its width as a
    // user-specified one.
    if (!m_textContainerWidth) {
        if (m_bounds.width() > 20) {
            setTextContainerWidth(m_bounds.width());
            setHasUserSpecifiedWidth(true);
        } else {
            // A narrower box may run to 5 short of the canvas's right edge: with a canvas 800 wide
            // and x 100, text wraps at 695. This width is not marked as user-specified here, so
            // the box can still hug shorter text.
            setTextContainerWidth(canvasSize().width() - m_bounds.x() - 5);
            undoRegistrationForHandlesChangeDisabled(true);
            const QSizeF natural = naturalSizeForTextContainerWidth(unlimited);
            // Moving up by half the text height puts the middle of an unwrapped text where the top
            // edge was, since fitting keeps the top edge.
            translateWithDelta(QPointF(-5, natural.height() / 2), QPointF());
            undoRegistrationForHandlesChangeDisabled(false);
        }
    }
    // The editor is created without a parent, so the caller has to place it and see to its
    // lifetime.
    auto* view = new QTextEdit;
    view->setFrameStyle(0);
    // The typed text lies exactly over the text the graphic draws.
    view->document()->setDocumentMargin(0);
    // The box grows with its text: nothing to scroll.
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setAttribute(Qt::WA_TranslucentBackground);
    view->setStyleSheet(QStringLiteral("background: transparent;"));
    view->setFont(font());
    view->setTextColor(color());
    view->setPlainText(m_contents);
    // Same coding as in paths(): 0 is left, 1 is centred and anything else is right.
    view->setAlignment(m_fontAlignment == 0   ? Qt::AlignLeft
                       : m_fontAlignment == 1 ? Qt::AlignHCenter
                                              : Qt::AlignRight);
    view->selectAll();
    view->setGeometry(m_bounds.toRect());
    m_textView = view;
    // Connected after the initial text is set, so filling the editor does not trigger it. Typing
    // writes m_contents directly; the setter is called once, in finalizeEditingView().
    connect(view, &QTextEdit::textChanged, this, [this] {
        if (!m_textView)
            return;
        m_contents = m_textView->toPlainText();
        setSizeToMatchContents();
    });
    setSizeToMatchContents();
    return view;
}

// Takes over the final text and returns false if it is empty or only white space. Disconnecting
// first keeps later editor changes from reaching this object; the editor itself is not deleted.
bool Text::finalizeEditingView()
{
    if (m_textView) {
        disconnect(m_textView, nullptr, this, nullptr);
        setContents(m_textView->toPlainText());
    }
    return !m_contents.trimmed().isEmpty();
}

// ---- Drawing

void Text::drawContents(QPainter& painter, QWidget*, bool isBeingCreated, bool isBeingEdited) const
{
    // While the box is being drawn up only its frame shows. During editing the glyphs come from
    // the text editor, so only the outline and its shadow are painted beneath them.
    if (isBeingCreated) {
        drawEditSelection(painter);
        return;
    }
    if (isBeingEdited) {
        drawEditSelection(painter);
        drawContentsWithOutline(painter, m_hasOutline, false);
        return;
    }
    drawContentsWithOutline(painter, m_hasOutline, true);
}

void Text::drawSelection(QPainter& painter, QWidget*) const
{
    painter.save();
    painter.setPen(QPen(QColor(25, 128, 239), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(m_bounds.translated(0.5, 0.5));
    painter.restore();
}

void Text::drawEditSelection(QPainter& painter) const
{
    painter.save();
    painter.setPen(QPen(QColor(150, 150, 150, int(0.7 * 255)), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(m_bounds.translated(0.5, 0.5));
    painter.restore();
}

// Compares the inputs only, not the finished paths. A new value that affects layout has to be
// added here and to the key in paths(), or stale shapes would be drawn.
bool Text::Paths::sameAs(const Paths& other) const
{
    return contents == other.contents && font == other.font && layoutWidth == other.layoutWidth &&
           boxWidth == other.boxWidth && alignment == other.alignment && strokeWidth == other.strokeWidth &&
           outline == other.outline;
}

// Returns the glyph shapes, rebuilding them only when an input has changed. There is a single
// cache entry, so the returned reference shows new content after a later call with other inputs.
// Underlining needs no field of its own because it is part of the font being compared.
const Text::Paths& Text::paths(bool outline) const
{
    const double width = m_textContainerWidth ? *m_textContainerWidth : m_bounds.width();
    Paths key;
    key.contents = m_contents;
    key.font = font();
    key.layoutWidth = width > 0 ? width : m_bounds.width();
    key.boxWidth = m_bounds.width();
    key.alignment = m_fontAlignment;
    key.strokeWidth = outlineSize() / 100.0 * m_fontSize;
    key.outline = outline;
    if (m_paths.sameAs(key))
        return m_paths;
    const std::vector<Line> lines = layoutLines(key.layoutWidth, nullptr, nullptr);
    for (const Line& line : lines) {
        // origin.x holds the line's natural width until it is placed here.
        const double natural = line.origin.x();
        double x = 0;
        if (m_fontAlignment == 1)
            x = (m_bounds.width() - natural) / 2;
        else if (m_fontAlignment != 0)
            x = m_bounds.width() - natural;
        // addText() expects the baseline, hence the ascent added to the line's top.
        key.glyphs.addText(QPointF(x, line.origin.y() + line.ascent), key.font, line.text);
        if (m_isUnderlined) {
            const QFontMetricsF metrics(key.font);
            // The underline joins the glyph path, so it is filled and outlined together with the
            // letters.
            key.glyphs.addRect(QRectF(x, line.origin.y() + line.ascent + metrics.underlinePos(), natural,
                                      std::max(1.0, metrics.lineWidth())));
        }
    }
    if (outline && !key.glyphs.isEmpty()) {
        QPainterPathStroker stroker;
        stroker.setWidth(key.strokeWidth);
        stroker.setJoinStyle(Qt::RoundJoin);
        // The stroke only follows the glyph edges; uniting it with the glyphs fills their insides,
        // which gives a solid backing for the text.
        key.outlined = stroker.createStroke(key.glyphs).united(key.glyphs);
    }
    m_paths = std::move(key);
    return m_paths;
}

// Paints in a fixed order: shadow, outline, then text, each over the one before. With neither
// outline nor text requested, not even a shadow is drawn.
void Text::drawContentsWithOutline(QPainter& painter, bool outline, bool text) const
{
    if (m_contents.isEmpty() || (!outline && !text))
        return;
    const Paths& laidOut = paths(outline);
    const QPainterPath& path = laidOut.glyphs;
    if (path.isEmpty())
        return;
    const bool light = color().isValid() && KivraColors::isLight(color());
    // Device pixels per unit, used to keep the shadow offset constant on screen at any zoom. A
    // zero factor is replaced by 1 because the offsets divide by it.
    const double s =
        std::abs(painter.worldTransform().m11()) > 0 ? std::abs(painter.worldTransform().m11()) : 1.0;
    // Light text with an outline gets a black one, as chosen below, and no shadow.
    const bool shadow = !(light && m_hasOutline);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The box is y-up; glyphs are laid out top-down from its top-left corner.
    painter.translate(m_bounds.left(), m_bounds.top() + m_bounds.height());
    // After the flip, glyph y counts down from the upper edge: in a box from y 40 to 70, glyph y
    // 10 lands at 60.
    painter.scale(1, -1);
    const QPainterPath& outlinePath = laidOut.outlined;
    if (shadow) {
        // A soft dark copy one device pixel down: under the outline when there is
        // one, else under the glyphs.
        const QPainterPath& caster = outline ? outlinePath : path;
        painter.fillPath(caster.translated(0, 1.0 / s), QColor(0, 0, 0, 64));
        painter.fillPath(caster.translated(0, 2.0 / s), QColor(0, 0, 0, 32));
    }
    if (outline)
        painter.fillPath(outlinePath, light ? Qt::black : Qt::white);
    if (text && color().isValid())
        painter.fillPath(path, color());
    painter.restore();
}
