#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// Writes binary property lists ("bplist00"). Values map as follows:
//   bool                     -> boolean
//   int, qint64, uint, ...   -> integer
//   float                    -> 4-byte real (kept apart from 8-byte reals)
//   double                   -> 8-byte real
//   QString                  -> ASCII string when it is ASCII, else UTF-16
//   QByteArray               -> data
//   QVariantList             -> array
//   QVariantMap              -> dictionary (string keys)
// Anything else (an invalid value, a date, a colour, ...) makes the whole write
// fail: the answer is empty and `error` says why. Equal strings are written once.
class PropertyListWriter
{
public:
    static QByteArray write(const QVariant& root, QString* error = nullptr);
};
