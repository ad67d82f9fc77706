/*
 * Returns an empty array for every root, with a fixed message in error.
 */
#include "PropertyListWriter.h"

QByteArray PropertyListWriter::write(const QVariant& root, QString* error)
{
    Q_UNUSED(root);
    if (error)
        *error = QStringLiteral("not written yet");
    return {};
}
