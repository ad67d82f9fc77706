#pragma once

#include <QString>

// An optional feature that is "new" to the user until its onboarding was seen.
// The state is the boolean "hasSeenOnboarding.<feature name>" of the user defaults.
class KivraFeature
{
public:
    explicit KivraFeature(QString featureName) : m_name(std::move(featureName)) {}
    virtual ~KivraFeature() = default;

    QString featureName() const { return m_name; }
    bool isNewFeature() const;
    void setIsNewFeature(bool isNew) const;

private:
    QString m_name;
};
