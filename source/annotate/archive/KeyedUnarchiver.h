#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

class ArchiveBudget;

// Reads the archives KeyedArchiver writes, and nothing else. The caller names the
// classes it accepts; an archive whose root (or a nested object) has another
// "$class" is refused. The typed getters answer nothing for an absent key; a key
// that is present with another type, or whose value breaks a bound (a
// non-finite or out-of-range coordinate, an over-long string, an over-large
// image), also answers nothing and marks the reader as failed(). Decoders
// check failed() at the end and then make no object at all. A budget, when
// given, is charged with the values read and the pixels of decoded images; it
// must outlive the readers it is given to.
class KeyedUnarchiver
{
public:
    // Bounds on what an archive may hold.
    static constexpr qsizetype maximumArchiveBytes = 64 * 1024 * 1024;
    static constexpr qsizetype maximumStringLength = 100 * 1000; // characters
    static constexpr double coordinateLimit = 1.0e6;             // |x|, |y|, widths
    static constexpr int maximumImageSide = 20000;               // pixels
    static constexpr qint64 maximumImagePixels = 100LL * 1000 * 1000;
    static constexpr qsizetype maximumListCount = 1000 * 1000;

    // The root object of an archive whose class is one of `allowedClasses`.
    static std::optional<KeyedUnarchiver> unarchive(const QByteArray& data, const QStringList& allowedClasses,
                                                    QString* error = nullptr,
                                                    ArchiveBudget* budget = nullptr);
    // The root list of an archive of several objects, each of an allowed class.
    static std::optional<QList<KeyedUnarchiver>> unarchiveList(const QByteArray& data,
                                                               const QStringList& allowedClasses,
                                                               QString* error = nullptr,
                                                               ArchiveBudget* budget = nullptr);

    QString className() const { return m_className; }
    bool containsKey(const QString& key) const { return m_fields.contains(key); }
    bool failed() const { return m_state->failed; }
    QString failureReason() const { return m_state->reason; }
    // Marks the reader failed, for checks a decoder makes itself.
    void fail(const QString& reason) const;

    std::optional<bool> decodeBool(const QString& key) const;
    // A 4-byte real; must be finite.
    std::optional<float> decodeFloat(const QString& key) const;
    // An 8-byte or 4-byte real; must be finite.
    std::optional<double> decodeDouble(const QString& key) const;
    std::optional<qint64> decodeInteger(const QString& key) const;
    // An integer or a finite real.
    std::optional<double> decodeNumber(const QString& key) const;
    std::optional<QString> decodeString(const QString& key) const;
    std::optional<QByteArray> decodeData(const QString& key) const;
    // Decodes the PNG data under the key after checking its header's size.
    std::optional<QImage> decodeImage(const QString& key) const;
    // The same for an image the decoder can do without: bytes that are no PNG
    // answer nothing and leave the reader as it is. A declared size over the
    // bounds (or the budget) still fails the reader, before any pixel is made.
    std::optional<QImage> decodeImageIfReadable(const QString& key) const;
    std::optional<QPointF> decodePoint(const QString& key) const;
    std::optional<QSizeF> decodeSize(const QString& key) const;
    std::optional<QRectF> decodeRect(const QString& key) const;
    // At most `maximumCount` points are read; entries past it are ignored.
    std::optional<QList<QPointF>> decodePoints(const QString& key,
                                               qsizetype maximumCount = maximumListCount) const;
    std::optional<KeyedUnarchiver> decodeObject(const QString& key, const QStringList& allowedClasses) const;
    std::optional<QList<KeyedUnarchiver>> decodeObjects(const QString& key,
                                                        const QStringList& allowedClasses) const;

    // A point read out of its archived form, or nothing when it is not a finite
    // point within the coordinate limit.
    static std::optional<QPointF> pointFromValue(const QVariant& value);

private:
    struct State
    {
        bool failed = false;
        QString reason;
        ArchiveBudget* budget = nullptr;
    };

    KeyedUnarchiver(QString className, QVariantMap fields, ArchiveBudget* budget);
    static std::optional<KeyedUnarchiver> objectFromValue(const QVariant& value,
                                                          const QStringList& allowedClasses, QString* error,
                                                          ArchiveBudget* budget);
    std::optional<QVariant> typed(const QString& key, int typeId, const char* typeName) const;
    std::optional<QImage> readImage(const QString& key, bool required) const;

    QString m_className;
    QVariantMap m_fields;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
