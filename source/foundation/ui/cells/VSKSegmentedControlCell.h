#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

// One segment of a VSKSegmentedControl: a picture, a text label or a view the
// caller supplies. Only picture segments show a selected state: a tinted copy
// of the picture on the selected background. A selected picture segment tints
// again when the annotation colour changes ("VeskDefaultColorChanged").
class VSKSegmentedControlCell : public QWidget
{
    Q_OBJECT

public:
    enum class Kind
    {
        Image,
        Title,
        Custom
    };

    VSKSegmentedControlCell(const QImage& image, bool useOriginal, QWidget* parent = nullptr);
    explicit VSKSegmentedControlCell(const QString& title, QWidget* parent = nullptr);
    explicit VSKSegmentedControlCell(QWidget* customView, QWidget* parent = nullptr);
    ~VSKSegmentedControlCell() override;

    Kind kind() const { return m_kind; }
    int index() const { return m_index; }
    void setIndex(int index) { m_index = index; }
    bool isSelected() const { return m_isSelected; }
    bool useOriginalImage() const { return m_useOriginalImage; }
    QImage backingImage() const { return m_backingImage; }
    void setBackingImage(const QImage& image) { m_backingImage = image; }
    QLabel* titleLabel() const { return m_titleLabel; }
    QWidget* customView() const { return m_customView; }
    QString imageAccessibilityIdentifier() const { return m_imageIdentifier; }
    void setImageAccessibilityIdentifier(const QString& identifier) { m_imageIdentifier = identifier; }

    // What a press on the segment runs (title and picture segments only; a
    // custom segment's view handles its own clicks).
    void setClickHandler(std::function<void(VSKSegmentedControlCell*)> handler);

    // Does nothing on a disabled segment.
    void select();
    // Works on disabled segments too.
    void deSelect();

    // The picture shown now: the tinted copy while selected, else the
    // picture as given.
    QImage shownImage() const { return m_shownImage; }
    QColor shownBackgroundColor() const;
    bool shouldColorize() const;
    QImage tintedImage() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setUp();
    void defaultColorChanged();

    Kind m_kind;
    int m_index = 0;
    bool m_isSelected = false;
    bool m_useOriginalImage = false;
    QImage m_backingImage;
    QImage m_shownImage;
    QString m_imageIdentifier;
    QLabel* m_titleLabel = nullptr;
    QPointer<QWidget> m_customView;
    std::function<void(VSKSegmentedControlCell*)> m_clickHandler;
};
