#pragma once

#include <QMetaType>
#include <QRectF>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>

// One frame of a scrolling capture: what the frame job grabs and writes, and
// what it found. The job grabs `selectionRect` (global, top-left origin):
// - first: the selection without its bottom strip; the grab is frame 0;
// - step: the same area after a scroll; the frame is the rows that moved in
//   at its bottom (plus a row held back from the frame before);
// - bottom: the whole selection; the frame is the rows that moved in since
//   the last grab and the bottom strip (`stripHeight` rows).
struct ImageCapturePayload
{
    enum Mode
    {
        First = 0,
        Step = 1,
        Bottom = 2,
    };

    qint64 imageIndex = 0;
    QUrl folderPath;
    QRectF selectionRect;
    Mode mode = First;
    int stripHeight = 0;  // bottom: the bottom strip's height
    int expectedRows = 0; // the movement the scroll should have made
    int pendingRows = 0;  // a row the frame before held back (heights stay even)

    // Filled by the job.
    std::optional<QUrl> imageFile;
    int movedRows = 0;       // the measured movement
    int carriedRows = 0;     // held back for the next frame
    int takenRows = 0;       // rows of new content in the frame
    bool duplicate = false;  // nothing moved: the frame repeats the one before
    bool unmeasured = false; // the movement could not be measured

    QVariantMap params() const;
    // None when "imageIndex" is not an integer, "selectionRect" not a
    // rectangle or "folderPath" not an address.
    static std::optional<ImageCapturePayload> fromParams(const QVariantMap& params);
};
using ImageCapturePayloadPtr = std::shared_ptr<ImageCapturePayload>;
Q_DECLARE_METATYPE(ImageCapturePayloadPtr)
