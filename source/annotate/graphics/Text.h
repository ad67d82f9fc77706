#pragma once

#include "annotate/graphics/Graphic.h"

#include <QFont>
#include <QPainterPath>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

#include <QTextEdit>

// A block of text on the picture: a box with a font, size, bold, italic and
// underline switches, an alignment, a colour and an optional outline. The box
// follows its contents; its side handles change the wrapping width and its
// bottom handle the font size. Handles: 0 middle left, 1 middle right, 2 middle
// bottom (shown); 3 bottom left, 4 bottom right, 5 top right, 6 top left (hidden).
class Text : public Graphic
{
    Q_OBJECT
public:
    static inline const QString archiveName = QStringLiteral("Text");
    static inline const QString fontAlignmentKey = QStringLiteral("fontAlignment");
    static inline const QString isItalicKey = QStringLiteral("isItalic");
    static inline const QString isUnderlinedKey = QStringLiteral("isUnderlined");
    static inline const QString contentsKey = QStringLiteral("contents");
    static inline const QString hasUserSpecifiedWidthKey = QStringLiteral("hasUserSpecifiedWidth");
    static inline const QString textContainerWidthKey = QStringLiteral("textContainerWidth");

    Text();
    static void registerArchiveClass();

    // 20, 28 or 43 points for the steps 0, 1 and 2; other values take the
    // nearest step (a value that is not a number reads as 1), and a step is
    // then truncated to its index.
    static double fontSizeForSize(double size);

    void initAtPoint(const QPointF& point, QWidget* window) override;

    QString contents() const { return m_contents; }
    void setContents(const QString& contents);
    bool hasOutline() const { return m_hasOutline; }
    void setHasOutline(bool hasOutline);
    bool isBold() const { return m_isBold; }
    void setIsBold(bool isBold);
    bool isItalic() const { return m_isItalic; }
    void setIsItalic(bool isItalic);
    bool isUnderlined() const { return m_isUnderlined; }
    void setIsUnderlined(bool isUnderlined);
    double fontSize() const { return m_fontSize; }
    // Up to 3 a size step (times the multiplier), below 10 points 10, else as
    // given; the result is also the next text's size ("fontSize" default).
    void setFontSize(double fontSize);
    double fontAlignment() const { return m_fontAlignment; }
    void setFontAlignment(double alignment);
    QString fontName() const { return m_fontName; }
    void setFontName(const QString& name);
    bool hasUserSpecifiedWidth() const { return m_hasUserSpecifiedWidth; }
    void setHasUserSpecifiedWidth(bool specified);
    std::optional<double> textContainerWidth() const { return m_textContainerWidth; }
    void setTextContainerWidth(std::optional<double> width);
    int numberOfLines() const { return m_numberOfLines; }
    QRectF bounds() const { return m_bounds; }

    QFont font() const;
    // The outline's width as a percentage of the font size.
    double outlineSize() const;
    // The box the text needs at a wrapping width (0 or less: no wrapping), at
    // least one line high; counts the lines.
    QSizeF naturalSizeForTextContainerWidth(double width);
    void setSizeToMatchContents();
    void undoRegistrationForHandlesChangeDisabled(bool disabled);

    // Editing: the caller owns the view, shows it over the box and gives it
    // the focus; the text follows what is typed. finalizeEditingView answers
    // false when only white space is left (the caller then removes the text).
    QTextEdit* newEditingView();
    bool finalizeEditingView();
    QTextEdit* textView() const { return m_textView; }

    // Graphic
    QString archiveClassName() const override { return archiveName; }
    void encodeWithArchiver(KeyedArchiver& archiver) const override;
    bool decodeWithUnarchiver(const KeyedUnarchiver& unarchiver) override;
    int numberOfHandles() const override { return 7; }
    QList<int> hiddenHandles() const override { return {3, 4, 5, 6}; }
    int creationSizingHandle() const override { return 5; }
    QString creationCursor() const override { return {}; }
    QStringList keyPathsForValuesAffectingDrawingContents() const override;
    QStringList keyPathsForValuesAffectingDrawingBounds() const override;
    int zIndex() const override { return 4; }
    bool didGetCreated() const override { return true; }
    std::optional<QCursor> cursorForHandle(int handle) const override;
    int resizeByMovingHandle(int handle, const QPointF& delta, const QPointF& location) override;
    void translateWithDelta(const QPointF& delta, const QPointF& location) override;
    void scaleTo(double factor) override;
    QStringList keyPathsForSettableValues() const override;
    QRectF drawingBounds() const override;
    void drawContents(QPainter& painter, QWidget* view, bool isBeingCreated,
                      bool isBeingEdited) const override;
    void drawSelection(QPainter& painter, QWidget* view) const override;
    bool isContentsUnderPoint(const QPointF& point) const override;
    bool isContentsInRect(const QRectF& rect) const override;
    QStringList keysForValuesToObserveForUndo() const override;
    QVariant valueForKey(const QString& key) const override;
    bool setValueForKey(const QString& key, const QVariant& value) override;

protected:
    void handlesDidChange() override;

private:
    struct Line
    {
        QString text;
        QPointF origin; // top-left of the line, top-down inside the box
        double ascent;
    };
    // The glyphs' outline and the stroke around them, laid out once for what
    // decides them: uniting a stroke with its glyphs costs far more than
    // painting them, and a canvas repaints unchanged texts on every frame.
    struct Paths
    {
        QString contents;
        QFont font;
        double layoutWidth = -1;
        double boxWidth = -1;
        double alignment = 0;
        double strokeWidth = 0;
        bool outline = false;
        QPainterPath glyphs;
        QPainterPath outlined;

        bool sameAs(const Paths& other) const;
    };
    std::vector<Line> layoutLines(double width, QSizeF* used, int* lines) const;
    const Paths& paths(bool outline) const;
    void drawContentsWithOutline(QPainter& painter, bool outline, bool text) const;
    void drawEditSelection(QPainter& painter) const;
    void setEdges(double left, double right, double bottom, double top);
    double alignToNearestPixel(double value) const;
    void change(const QString& key, const std::function<void()>& apply) { changeValue(key, apply); }

    bool m_hasOutline = false;
    bool m_isBold = false;
    bool m_isItalic = false;
    bool m_isUnderlined = false;
    bool m_hasUserSpecifiedWidth = false;
    bool m_handlesBeingChangedToMatchContents = false;
    double m_fontSize = 28.0;
    double m_fontAlignment = 0;
    QString m_fontName;
    QPointer<QTextEdit> m_textView;
    QString m_contents = QStringLiteral("Text");
    std::optional<double> m_textContainerWidth;
    int m_numberOfLines = 1;
    QRectF m_bounds;
    mutable Paths m_paths;
};
