#pragma once

#include <QUrl>
#include <QVariantList>
#include <QWidget>

class QLabel;
class QPushButton;

// The plan panel of the account preferences: the plan's name, a button to the
// service's plans page (shown only while the plan does not count as paid) and
// a link to the legal terms. Its background follows the desktop's colour
// scheme; the button follows account changes.
class VeskMASLimitsViewController : public QWidget
{
    Q_OBJECT
public:
    // Where the legal terms page is; default "<service address>/terms".
    static inline const QString TermsAddressKey = QStringLiteral("termsurl");

    explicit VeskMASLimitsViewController(QWidget* parent = nullptr);
    ~VeskMASLimitsViewController() override;

    QPushButton* plan2Button() const { return m_plan2Button; }
    QLabel* planLabel() const { return m_planLabel; }

    // Shows or hides plan2Button for the current account (see shouldHideButton).
    void updateInterface();
    // Whether the current account's plan answers isPro.
    static bool shouldHideButton();
    // The colour the background takes for a colour scheme.
    static QColor backgroundColor(bool dark);

    // For the organisations' answer: the first organisation whose "id", taken
    // as text, is the stored current organisation; -1 when none is.
    static qsizetype matchingOrganization(const QVariantList& organizations, const QString& currentId);
    // The plans page with the account token where the token may go.
    static QUrl plansPageAddress(const QString& token);

public slots:
    void darkModeChanged(bool dark);
    // Both open the plans page for the account's current organisation.
    void manageAccountClicked();
    void upgrade2();
    void viewTermsClicked();

private:
    void setButtonHidden(bool hidden);

    QLabel* m_planLabel;
    QPushButton* m_plan2Button;
    QPushButton* m_termsButton;
};
