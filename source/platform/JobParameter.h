#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// Values of a job's parameter map that are no plain data: callbacks
// (std::function), shared objects, requests. They travel as a QVariant holding
// the C++ value itself; job parameters are never stored, so nothing needs to
// serialise them. Reading asks for the exact type that was written.
//
//   using Completion = std::function<void(QByteArray)>;
//   params["completion"] = JobParameter::wrap(Completion([](QByteArray) {}));
//   if (auto completion = JobParameter::read<Completion>(params, "completion")) ...
class JobParameter
{
public:
    template <typename T> static QVariant wrap(T value) { return QVariant::fromValue(std::move(value)); }

    // The value under `key` when it holds exactly a T; nothing when the entry is
    // missing or of another type.
    template <typename T> static std::optional<T> read(const QVariantMap& params, const QString& key)
    {
        const auto found = params.constFind(key);
        if (found == params.cend() || found->metaType() != QMetaType::fromType<T>())
            return std::nullopt;
        return found->template value<T>();
    }
};
