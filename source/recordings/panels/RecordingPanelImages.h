#pragma once

#include <QColor>
#include <QImage>
#include <QString>

class QWidget;
class VeskHoverButton;

// The images of the recording control panel, drawn in code at twice their
// point size: "pellmar_record", "pellmar_stop", "Permission Granted",
// "pellmar_cam", "pellmar_cam_disabled", "pellmar_cam_permission",
// "pellmar_mic", "pellmar_mic_disabled", "pellmar_mic_permission",
// "mic_audio_1_level" … "mic_audio_5_level", "pellmar_annotate",
// "pellmar_notes", "pellmar_pause", "pellmar_restart", "pellmar_close",
// "pellmar_handle", "device_settings". Every image carries its name as the text "name", also
// after tinting, so what a control shows can be told by name.
class RecordingPanelImages
{
public:
    static constexpr int PointSize = 16;

    // A null image for a name the panel does not have.
    static QImage image(const QString& name);
    static QString nameOf(const QImage& image);
    // The image in one colour, its alpha kept; the name stays.
    static QImage tinted(const QImage& image, const QColor& colour);
    // A 30 × 30 bar button showing the named image, without focus, grey on hover.
    static VeskHoverButton* barButton(QWidget* parent, const QString& name, const QString& image,
                                      const QString& tip);
};
