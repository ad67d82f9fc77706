#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

class ArchiveBudget;

// Reads binary property lists ("bplist00") into the values PropertyListWriter
// writes (4-byte reals come back as float, 8-byte reals as double). The reader
// expects hostile input: every offset and count is checked against the data, a
// container may not contain itself, nesting, strings and data are bounded, and
// types it does not know (dates, UIDs, sets, fill bytes) are refused. A
// collection may be referenced once only (values may be shared), so the work is
// linear in the data. A refusal answers nothing and says why in `error`. A
// budget, when given, is charged with every value read and every byte of
// content, on top of the limits of this one read.
class PropertyListReader
{
public:
    struct Limits
    {
        qsizetype maximumBytes = 256 * 1024 * 1024;
        qint64 maximumObjects = 4 * 1024 * 1024;
        int maximumDepth = 32;
        qsizetype maximumStringLength = 1024 * 1024; // characters
        qsizetype maximumDataLength = 128 * 1024 * 1024;
    };

    static std::optional<QVariant> read(const QByteArray& data, QString* error = nullptr);
    static std::optional<QVariant> read(const QByteArray& data, const Limits& limits,
                                        QString* error = nullptr, ArchiveBudget* budget = nullptr);
};
