#pragma once

#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QLabel;
class VeskHoverButton;

// One hover action button of a drop row: an image button with a small title
// under it, a tooltip label shown instead of the title while hovered, a
// loading state (a spinner in place of the button) and an action block run on
// press while enabled. Read-only views are disabled and say nothing.
class VeskDropCellActionView : public QWidget
{
    Q_OBJECT

public:
    using ActionBlock = std::function<void(QObject* sender)>;

    // The button's full size in points (grown to when the row reveals it).
    static constexpr int ButtonSize = 19;

    static VeskDropCellActionView* actionViewButtonImage(const QString& imageName, const QString& hoverImage,
                                                         const QString& tooltip, const QString& title,
                                                         ActionBlock action, bool readOnly);
    static VeskDropCellActionView* actionViewButtonImage(const QString& imageName, const QString& tooltip,
                                                         ActionBlock action);
    static VeskDropCellActionView* actionViewButtonImage(const QString& imageName, const QString& tooltip,
                                                         ActionBlock action, bool readOnly);

    explicit VeskDropCellActionView(QWidget* parent = nullptr);
    ~VeskDropCellActionView() override;

    void setupImageButton(const QString& imageName, const QString& hoverImage);
    void setDefaultButtonImage();
    void setupTooltip(const QString& tooltip);
    // A non-empty title reads "Custom" under the button and is the title's
    // tooltip; an empty one shows nothing.
    void setupTitle(const QString& title);

    void enableView(bool enabled);
    bool isViewEnabled() const { return m_enabled; }
    // Grows the button to ButtonSize over 0.15 s; shrinks it to 0 at once.
    void magnifyButtonSizeAnimated();
    void reduceButtonSize();
    int buttonSize() const;
    // Always queued to the main thread, so it lands after the caller's work.
    void setLoadingIndicatorHidden(bool hidden);
    bool isLoadingIndicatorShown() const;

    // Runs the action block when there is one and the view is enabled.
    void buttonClicked(QObject* sender);

    VeskHoverButton* actionButton() const { return m_actionButton; }
    QLabel* actionTitle() const { return m_actionTitle; }
    // Made when first asked for (the pointer's first visit).
    QLabel* actionTooltip();
    QString originalTooltip() const { return m_originalTooltip; }
    QString imageName() const { return m_imageName; }
    QString hoverImage() const { return m_hoverImage; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setButtonSize(int size);
    QWidget* loadingIndicator();

    VeskHoverButton* m_actionButton = nullptr;
    QWidget* m_loadingIndicator = nullptr;
    QLabel* m_actionTitle = nullptr;
    QLabel* m_actionTooltip = nullptr;
    QPointer<QVariantAnimation> m_sizeAnimation;
    QString m_originalTooltip;
    QString m_tooltipText;
    QString m_imageName;
    QString m_hoverImage;
    ActionBlock m_actionBlock;
    bool m_enabled = true;
    int m_buttonSize = ButtonSize;
};
