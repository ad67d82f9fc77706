#pragma once

#include <QString>

#include <optional>

// The outcome of preparing a capture: the stream runs, or the reason it does not.
class RecordResult
{
public:
    RecordResult(bool result, std::optional<QString> errorMessage)
        : m_result(result), m_errorMessage(std::move(errorMessage))
    {
    }
    static RecordResult success() { return RecordResult(true, std::nullopt); }
    static RecordResult failure(const QString& message) { return RecordResult(false, message); }

    bool result() const { return m_result; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }

private:
    bool m_result;
    std::optional<QString> m_errorMessage;
};
