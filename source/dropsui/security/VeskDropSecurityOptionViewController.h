#pragma once

#include "dropsui/security/VeskDropSecurityOption.h"
#include "dropsui/security/VeskDropSecuritySettings.h"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QRadioButton;
class QToolButton;
class QVBoxLayout;
class VeskDropSecurityViewItemDelegate;

// Base of the rows of the security window: a radio choice titled with the
// option's label, the paid-plan badge, and room below for an editor of the
// option's own. On a free plan a gated row opens the upgrade offer instead of
// being chosen. The row's height is fixed by boxHeight(); rows that unfold set
// it. Main thread.
class VeskDropSecurityOptionViewController : public QWidget
{
    Q_OBJECT

public:
    static constexpr int CollapsedHeight = 28;

    explicit VeskDropSecurityOptionViewController(QWidget* parent = nullptr);
    ~VeskDropSecurityOptionViewController() override;

    // Builds the row's views (the base part, then the subclass's).
    void initFromNib();

    void setSecurityOption(const VeskDropSecurityOptionRef& option);
    VeskDropSecurityOptionRef option() const { return m_option; }
    void setSecuritySettings(const VeskDropSecuritySettingsRef& settings);
    VeskDropSecuritySettingsRef security() const { return m_security; }
    void setControllerDelegate(VeskDropSecurityViewItemDelegate* delegate) { m_delegate = delegate; }

    // A preset value (the current password of the password row).
    std::optional<QString> value() const { return m_value; }
    virtual void setValue(const std::optional<QString>& value) { m_value = value; }

    virtual void setOptionEnabled(bool enabled);
    bool isOptionEnabled() const;
    QString optionName() const;
    bool isDisabled() const { return m_disabled; }
    void disable() { m_disabled = true; }

    // The values sent with the option's name; none for the base row.
    virtual std::optional<QVariantMap> getOptionValues();
    // Reports a problem through the delegate and answers false.
    virtual bool isOptionValid();
    virtual void radioButtonClicked();

    // The upgrade offer of a gated row (badge or radio button on a free plan).
    void securedOptionSelected(QAbstractButton* sender);
    void proBadgeClicked() { securedOptionSelected(nullptr); }

    int boxHeight() const { return m_boxHeight; }
    bool isHovered() const { return m_hovered; }

    QRadioButton* optionRadioButton() const { return m_radioButton; }
    QLabel* optionTitleLabel() const { return m_titleLabel; }
    QToolButton* proBadgeView() const { return m_proBadge; }

protected:
    // Adds the subclass's views below the title (layout() is the editor area).
    virtual void awakeFromNib() {}
    QVBoxLayout* editorLayout() const { return m_editorLayout; }
    VeskDropSecurityViewItemDelegate* delegate() const { return m_delegate; }
    void setBoxHeight(int height);
    void setDisabledFlag(bool disabled) { m_disabled = disabled; }
    void setupViewControls();
    void setDefaultBackground();

    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void radioButtonPressed();

    VeskDropSecurityOptionRef m_option;
    VeskDropSecuritySettingsRef m_security;
    VeskDropSecurityViewItemDelegate* m_delegate = nullptr;
    std::optional<QString> m_value;
    bool m_disabled = false;
    bool m_gated = false;
    bool m_hovered = false;
    int m_boxHeight = CollapsedHeight;

    QRadioButton* m_radioButton = nullptr;
    QLabel* m_titleLabel = nullptr;
    QToolButton* m_proBadge = nullptr;
    QVBoxLayout* m_editorLayout = nullptr;
};
