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

    // Log levels of log(): verbose and warning lines go out at info level,
    // errors at error level and at once.
    enum LogLevel
    {
        Verbose = 0,
        Warning = 1,
        Error = 2,
    };
    // Writes "[<feature name>] <message>" to the log; any thread.
    void log(const QString& message, int level = Verbose) const;

private:
    QString m_name;
};
