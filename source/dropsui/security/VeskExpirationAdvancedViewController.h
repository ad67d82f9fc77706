#pragma once

#include "drops/VSKDrop.h"
#include "drops/VeskDropExpiration.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPropertyAnimation;
class VeskDropSecurityViewItemDelegate;

// The advanced expiry form, unfolded under the pop-up when "Advanced
// settings..." is chosen: an amount of hours, days, weeks or months and/or a
// number of views, each behind its check box, with the resulting date shown
// while the time is typed. Both fields take digits only.
class VeskExpirationAdvancedViewController : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int boxHeight READ boxHeight WRITE setBoxHeight)

public:
    static constexpr int ExpandedHeight = 105;
    static constexpr int AnimationMs = 200;

    explicit VeskExpirationAdvancedViewController(QWidget* parent = nullptr);

    void setDelegate(VeskDropSecurityViewItemDelegate* delegate) { m_delegate = delegate; }
    void setDrop(const VSKDropRef& drop);

    void showViewAnimated();
    void hideViewAnimated();
    void clearWindow();

    // None unless the form is valid; no name, tag 0.
    VeskDropExpirationRef getExpiration();
    bool isFormValid();
    bool isTimeFieldValid();
    bool isViewsFieldValid();
    bool validateIntegerField(QLineEdit* field) { return validateIntegerField(field, true); }
    bool validateIntegerField(QLineEdit* field, bool showError);
    // The field's whole number; none when it holds none or one too large.
    static std::optional<qint64> intValueFromTextField(const QLineEdit* field);
    void controlTextDidChange();
    void timeUnitClicked();
    void setExpirationInfo(bool valid);
    // Stores the choice as the custom setting: tag 5003 and a fresh name.
    static void saveCustomSetting(const VeskDropExpiration& expiration);
    static VeskDropExpirationRef customSetting();

    int boxHeight() const { return m_boxHeight; }
    void setBoxHeight(int height);
    static bool hasErrorBorder(const QLineEdit* field);

    QCheckBox* timeCheckbox() const { return m_timeCheckbox; }
    QLineEdit* timeTextField() const { return m_timeTextField; }
    QComboBox* timeUnitField() const { return m_timeUnitField; }
    QLabel* expirationDate() const { return m_expirationDate; }
    QCheckBox* viewsCheckbox() const { return m_viewsCheckbox; }
    QLineEdit* viewsTextField() const { return m_viewsTextField; }

private:
    void animateTo(int height);
    static void setErrorBorder(QLineEdit* field, bool on);
    void report(const QString& message);

    VSKDropRef m_drop;
    VeskDropSecurityViewItemDelegate* m_delegate = nullptr;
    int m_boxHeight = 0;
    QPropertyAnimation* m_animation = nullptr;

    QLabel* m_subTitleLabel = nullptr;
    QCheckBox* m_timeCheckbox = nullptr;
    QLineEdit* m_timeTextField = nullptr;
    QComboBox* m_timeUnitField = nullptr;
    QLabel* m_timeLabel = nullptr;
    QLabel* m_expirationDate = nullptr;
    QCheckBox* m_viewsCheckbox = nullptr;
    QLineEdit* m_viewsTextField = nullptr;
    QLabel* m_viewsAfterLabel = nullptr;
    QLabel* m_viewsLabel = nullptr;
};
