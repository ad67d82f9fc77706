#pragma once

#include <QValidator>

#include <functional>

// Admits only a whole number while it is typed: an optional sign and digits,
// with white space allowed around them, or nothing at all. Anything else is
// refused with the system beep.
class VeskIntegerValueFormatter : public QValidator
{
    Q_OBJECT

public:
    explicit VeskIntegerValueFormatter(QObject* parent = nullptr);

    State validate(QString& input, int& position) const override;
    bool isPartialStringValid(const QString& partial) const;

    // What sounds on a refusal; the system beep unless replaced.
    void setBeep(std::function<void()> beep) { m_beep = std::move(beep); }

private:
    std::function<void()> m_beep;
};
