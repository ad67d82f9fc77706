#pragma once

#include "platform/desktop/PasteboardItem.h"

#include <QMimeData>

// Clipboard data for an item whose image is still its encoded bytes: the
// bytes are offered under their own type at once, and the picture itself (for
// other image types and for imageData()) is decoded only when someone asks for
// it. Bytes of a JPEG are offered as "image/png" too, the PNG made each time
// it is asked for, so that nothing but the bytes is held meanwhile.
class EncodedImageMimeData : public QMimeData
{
    Q_OBJECT
public:
    explicit EncodedImageMimeData(const PasteboardItem& item);

    // The item as it was given, its image decoded or not.
    const PasteboardItem& item() const { return m_item; }

    bool hasFormat(const QString& mimeType) const override;
    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    const PasteboardItem m_item;
};
