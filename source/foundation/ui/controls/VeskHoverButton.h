#pragma once

#include <QColor>
#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <optional>

// The icon button used across the interface. While the pointer is over it,
// it shows a pointing hand and a hover look: a second image, a background
// colour, or (neither given) a lighter tint of its template image. It can run
// a block on each press, dims to 0.9 while pressed, and can announce its help
// text (accessible description, else tooltip) and tag to the window's primary
// tooltip area through "VeskPrimaryTooltipUpdate". Set its properties before
// placing it into a parent: setupView runs at each placing.
class VeskHoverButton : public QPushButton
{
    Q_OBJECT

public:
    explicit VeskHoverButton(QWidget* parent = nullptr);
    ~VeskHoverButton() override;

    std::function<void(VeskHoverButton*)> actionBlock() const { return m_actionBlock; }
    void setActionBlock(std::function<void(VeskHoverButton*)> block) { m_actionBlock = std::move(block); }
    bool handlePrimaryTooltipOnHover() const { return m_handlePrimaryTooltipOnHover; }
    void setHandlePrimaryTooltipOnHover(bool on) { m_handlePrimaryTooltipOnHover = on; }
    bool disableHover() const { return m_disableHover; }
    void setDisableHover(bool on) { m_disableHover = on; }
    bool disableTemplate() const { return m_disableTemplate; }
    void setDisableTemplate(bool on) { m_disableTemplate = on; }
    QColor backHoverColor() const { return m_backHoverColor; }
    void setBackHoverColor(const QColor& colour) { m_backHoverColor = colour; }
    QColor defaultTint() const { return m_defaultTint; }
    void setDefaultTint(const QColor& colour) { m_defaultTint = colour; }
    QColor initialTint() const { return m_initialTint; }
    void setInitialTint(const QColor& colour) { m_initialTint = colour; }
    QLabel* boundLabel() const { return m_boundLabel; }
    void setBoundLabel(QLabel* label) { m_boundLabel = label; }
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius) { m_cornerRadius = radius; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // The button's picture and the one shown while hovered (may be null).
    QImage image() const { return m_image; }
    void setImage(const QImage& image);
    QImage alternateImage() const { return m_alternateImage; }
    void setAlternateImage(const QImage& image) { m_alternateImage = image; }

    QImage customImageHover() const { return m_customImageHover; }
    QImage originalImage() const { return m_originalImage; }
    QColor initialLabelColor() const { return m_initialLabelColor; }
    QColor contentTintColor() const { return m_contentTint; }
    // The layer's background: invalid when clear.
    QColor backgroundColor() const { return m_background; }
    bool isMouseInside() const { return m_mouseInside; }
    bool clipsToBounds() const { return m_appliedCornerRadius > 0; }

    void setupView();

protected:
    bool event(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QSize sizeHint() const override;

private:
    void postTooltip(const QVariant& tooltip, const QVariant& tag);
    QString helpText() const;

    std::function<void(VeskHoverButton*)> m_actionBlock;
    bool m_handlePrimaryTooltipOnHover = false;
    bool m_disableHover = false;
    bool m_disableTemplate = false;
    QColor m_backHoverColor;
    QImage m_image;
    QImage m_alternateImage;
    QImage m_customImageHover;
    QImage m_originalImage;
    QColor m_defaultTint;
    QColor m_initialTint;
    QColor m_contentTint;
    QColor m_background;
    QPointer<QLabel> m_boundLabel;
    QColor m_initialLabelColor;
    qreal m_cornerRadius = 0;
    qreal m_appliedCornerRadius = 0;
    int m_tag = 0;
    bool m_mouseInside = false;
    std::optional<QCursor> m_previousCursor;
};
