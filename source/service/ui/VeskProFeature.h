#pragma once

#include <QPushButton>
#include <QString>

// A button for a setting that needs a paid plan. While the signed-in account is
// on a free plan its title is followed by two spaces and a small "ProFeature"
// badge; on a paid plan it shows the plain title. It does not follow plan
// changes by itself: its owner calls toggleProIcon again when it shows.
class VeskProFeature : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(int feature READ feature WRITE setFeature)
public:
    // Stands for the badge in attributedTitle().
    static constexpr char16_t AttachmentCharacter = u'\uFFFC';
    static constexpr int BadgeWidth = 28;
    static constexpr int BadgeHeight = 16;

    explicit VeskProFeature(const QString& title, QWidget* parent = nullptr);

    // Brings the title up to date with the account's plan, enables the button
    // and answers attributedTitle().
    QString toggleProIcon();
    // The title as drawn: on a free account the cleaned title, two spaces and
    // one AttachmentCharacter where the badge sits; else the title text.
    QString attributedTitle() const { return m_attributedTitle; }
    bool showsBadge() const { return m_showsBadge; }

    int feature() const { return m_feature; }
    void setFeature(int feature) { m_feature = feature; }

private:
    int m_feature = 0;
    bool m_showsBadge = false;
    QString m_attributedTitle;
};
