#pragma once

#include "annotate/graphics/Graphic.h"

#include <QImage>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

// A picture placed over the base picture: an image dropped on the canvas, or an
// emoji rendered once into a bitmap. It keeps its aspect ratio when resized; an
// emoji lies in the top layer with text, a picture in the bottom one. Handles:
// 0 bottom left, 1 bottom right, 2 top right, 3 top left.
class VeskImage : public Graphic
{
    Q_OBJECT
public:
    static inline const QString archiveName = QStringLiteral("VeskImage");
    static inline const QString imageKey = QStringLiteral("image");

    VeskImage();
    // Makes archives of this class readable; safe to call more than once.
    static void registerArchiveClass();

    // An emoji at the insertion point: 50 × 50 points, vertically centred on
    // it and starting 5 points to its left.
    void initAtPointWithText(const QPointF& point, QWidget* window, const QString& text);
    // A dropped picture at its natural size on the view.
    void initAtPointWithImage(const QPointF& point, QWidget* window, const QImage& image, QWidget* view);

    // The initial size of a picture on a view: its own size, or 80 % of the
    // view's shorter side for the longer of its sides when it does not fit.
    static QSizeF getNormalSize(const QSizeF& imageSize, const QWidget* view);
    static QSizeF getNormalSize(const QSizeF& imageSize, const QSizeF& viewSize);
    QSizeF naturalSizeForTextContainerWidth() const;
    void newEmojiContent();
    void setSizeToMatchContents();
    // The text rendered in "Helvetica" at 140 points into a square picture.
    void imageFromText(const QString& text);
    static QSizeF heightForText(const QString& text, const QFont& font);
    // Null for a null picture; empty (transparent) when a side is not positive.
    static QImage imageResize(const QImage& image, const QSizeF& size);
    void undoRegistrationForHandlesChangeDisabled(bool disabled);

    bool isEmoji() const { return m_isEmoji; }
    void setIsEmoji(bool isEmoji) { m_isEmoji = isEmoji; }
    QImage image() const { return m_image; }
    // The picture's size in points.
    QSizeF imageSize() const { return m_imageSize; }
    void setImage(const QImage& image);
    QWidget* contentView() const { return m_contentView; }
    void setContentView(QWidget* view) { m_contentView = view; }
    QRectF bounds() const { return m_bounds; }

    // Graphic
    QString archiveClassName() const override { return archiveName; }
    void encodeWithArchiver(KeyedArchiver& archiver) const override;
    bool decodeWithUnarchiver(const KeyedUnarchiver& unarchiver) override;
    int creationSizingHandle() const override { return 2; }
    QString creationCursor() const override { return {}; }
    QStringList keyPathsForValuesAffectingDrawingContents() const override;
    QStringList keyPathsForValuesAffectingDrawingBounds() const override;
    int zIndex() const override { return m_isEmoji ? 4 : 1; }
    std::optional<QCursor> cursorForHandle(int handle) const override;
    int resizeByMovingHandle(int handle, const QPointF& delta, const QPointF& location) override;
    void translateWithDelta(const QPointF& delta, const QPointF& location) override;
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
    bool m_isEmoji = false;
    bool m_handlesBeingChangedToMatchContents = false;
    QImage m_image;
    QSizeF m_imageSize;
    QPointer<QWidget> m_contentView;
    QRectF m_bounds;
};
