#pragma once

#include <QMetaType>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>

// A frame compared with the frame before it; `similarity` and `threshold`
// are set when the two were found alike.
struct ImageSimilarityPayload
{
    qint64 imageIndex = 0;
    QUrl image;
    QUrl previousImage;
    float similarity = 0;
    float threshold = 0;

    QVariantMap params() const
    {
        return {{QStringLiteral("imageIndex"), imageIndex},
                {QStringLiteral("similarity"), similarity},
                {QStringLiteral("threshold"), threshold},
                {QStringLiteral("image"), image},
                {QStringLiteral("previousImage"), previousImage}};
    }
    // None when "imageIndex" is not an integer or either image not an address.
    static std::optional<ImageSimilarityPayload> fromParams(const QVariantMap& params)
    {
        const QVariant index = params.value(QStringLiteral("imageIndex"));
        const int type = index.metaType().id();
        if (type != QMetaType::Int && type != QMetaType::LongLong && type != QMetaType::UInt &&
            type != QMetaType::ULongLong)
            return std::nullopt;
        const QVariant image = params.value(QStringLiteral("image"));
        const QVariant previous = params.value(QStringLiteral("previousImage"));
        if (image.metaType().id() != QMetaType::QUrl || previous.metaType().id() != QMetaType::QUrl)
            return std::nullopt;
        return ImageSimilarityPayload{index.toLongLong(), image.toUrl(), previous.toUrl(), 0, 0};
    }
};
using ImageSimilarityPayloadPtr = std::shared_ptr<ImageSimilarityPayload>;
Q_DECLARE_METATYPE(ImageSimilarityPayloadPtr)
