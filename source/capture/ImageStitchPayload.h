#pragma once

#include <QMetaType>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>

// What a stitching job joins: every numbered frame up to `imageIndex` of the
// folder that holds `stitchURL`, into `stitchURL`.
struct ImageStitchPayload
{
    qint64 imageIndex = 0;
    QUrl stitchURL;

    QVariantMap params() const
    {
        return {{QStringLiteral("imageIndex"), imageIndex}, {QStringLiteral("stitchURL"), stitchURL}};
    }
    // None when "imageIndex" is not an integer or "stitchURL" not an address.
    static std::optional<ImageStitchPayload> fromParams(const QVariantMap& params)
    {
        const QVariant index = params.value(QStringLiteral("imageIndex"));
        const QVariant url = params.value(QStringLiteral("stitchURL"));
        const int type = index.metaType().id();
        if (type != QMetaType::Int && type != QMetaType::LongLong && type != QMetaType::UInt &&
            type != QMetaType::ULongLong)
            return std::nullopt;
        if (url.metaType().id() != QMetaType::QUrl)
            return std::nullopt;
        return ImageStitchPayload{index.toLongLong(), url.toUrl()};
    }
};
using ImageStitchPayloadPtr = std::shared_ptr<ImageStitchPayload>;
Q_DECLARE_METATYPE(ImageStitchPayloadPtr)
