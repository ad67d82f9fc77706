/*
 * Carries a frame job's inputs through a QVariantMap: params() writes them and fromParams() reads
 * them back under the same keys. What the job finds out, such as movedRows or duplicate, is not
 * written, so a payload read back starts with those at their defaults.
 */
#include "capture/ImageCapturePayload.h"

namespace {
// Looks at the stored type, since toLongLong() alone would also convert text such as "12".
bool isInteger(const QVariant& value)
{
    const int type = value.metaType().id();
    return type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt ||
           type == QMetaType::ULongLong;
}
} // namespace

QVariantMap ImageCapturePayload::params() const
{
    return {{QStringLiteral("imageIndex"), imageIndex},   {QStringLiteral("selectionRect"), selectionRect},
            {QStringLiteral("folderPath"), folderPath},   {QStringLiteral("mode"), int(mode)},
            {QStringLiteral("stripHeight"), stripHeight}, {QStringLiteral("expectedRows"), expectedRows},
            {QStringLiteral("pendingRows"), pendingRows}};
}

std::optional<ImageCapturePayload> ImageCapturePayload::fromParams(const QVariantMap& params)
{
    const QVariant index = params.value(QStringLiteral("imageIndex"));
    const QVariant rect = params.value(QStringLiteral("selectionRect"));
    const QVariant folder = params.value(QStringLiteral("folderPath"));
    if (!isInteger(index) || rect.metaType().id() != QMetaType::QRectF ||
        folder.metaType().id() != QMetaType::QUrl)
        return std::nullopt;
    ImageCapturePayload payload;
    payload.imageIndex = index.toLongLong();
    payload.selectionRect = rect.toRectF();
    payload.folderPath = folder.toUrl();
    // The mode, like the row counts below, may be missing and then reads as 0, which is First. The
    // clamp keeps the cast inside the enum: 7 becomes Bottom.
    payload.mode = Mode(std::clamp(params.value(QStringLiteral("mode")).toInt(), 0, 2));
    payload.stripHeight = params.value(QStringLiteral("stripHeight")).toInt();
    payload.expectedRows = params.value(QStringLiteral("expectedRows")).toInt();
    payload.pendingRows = params.value(QStringLiteral("pendingRows")).toInt();
    return payload;
}
