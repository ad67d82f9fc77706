#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QPushButton;
struct TextAttributes;

// Told when the security popover closes and when the pointer enters it.
class VeskSecurityPopoverDelegate
{
public:
    virtual ~VeskSecurityPopoverDelegate() = default;
    virtual void popoverClosed() = 0;
    virtual void mouseEnteredPopover() = 0;
};

// The popover shown to an account without a paid plan that reaches for a
// collection's security settings: two features of the paid plans (access
// that requires a password, an expiration date), each with Upgrade and
// Learn more, and a link to the other security offerings. Every button
// records its call to action ("TrackIdCtaClicked" with its term), closes the
// popover and opens the upgrade page. The popover is a Qt::Popup window: a
// click outside closes it, and so does the pointer leaving it.
class VeskSecurityPopover : public QWidget
{
    Q_OBJECT

public:
    static inline const QString EventName = QStringLiteral("TrackIdCtaClicked");

    // Opens the upgrade page for a call-to-action term. Installed by the
    // application; without it nothing is opened.
    struct Hooks
    {
        std::function<void(const QString& term)> upgradeAccountFromSecurityPopover;
    };
    static Hooks& hooks();

    explicit VeskSecurityPopover(QWidget* parent = nullptr);
    ~VeskSecurityPopover() override;

    VeskSecurityPopoverDelegate* popoverDelegate() const { return m_popoverDelegate; }
    void setPopoverDelegate(VeskSecurityPopoverDelegate* delegate) { m_popoverDelegate = delegate; }

    QPushButton* upgradeButton() const { return m_upgradeButton; }
    QPushButton* upgradeButtonTwo() const { return m_upgradeButtonTwo; }
    QPushButton* bottomLabelButton() const { return m_bottomLabelButton; }
    QPushButton* learnMoreButton() const { return m_learnMoreButton; }
    QPushButton* learnMoreButtonTwo() const { return m_learnMoreButtonTwo; }

    // The term of the call to action the sender stands for ("" for any other).
    QString termForSender(const QObject* sender) const;
    // The action of all five buttons.
    void goToUpgradeScreen(QObject* sender);
    void closePopover();
    // Shows the popover next to the view's left edge.
    void showRelativeTo(QWidget* view);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void styleUpgradeButtons();
    void styleBottomLabelButton();
    void styleLearnMoreButtons();
    static void styleButton(QPushButton* button, const QString& title, const TextAttributes& attributes);

    VeskSecurityPopoverDelegate* m_popoverDelegate = nullptr;
    QPointer<QPushButton> m_upgradeButton;
    QPointer<QPushButton> m_upgradeButtonTwo;
    QPointer<QPushButton> m_bottomLabelButton;
    QPointer<QPushButton> m_learnMoreButton;
    QPointer<QPushButton> m_learnMoreButtonTwo;
};
