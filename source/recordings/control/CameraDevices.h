#pragma once

#include "platform/desktop/CaptureDevice.h"

#include <QList>
#include <QString>

#include <optional>

// The cameras a recording can use: the video-capture nodes /dev/video* (a node
// that only outputs, or only carries metadata, is left out), in the order of
// their numbers; the first is the default camera. A camera's unique id is the
// node's path, its localized name the driver's card name. Each is opened
// through libavdevice's "v4l2" input. Tests put other inputs in their place
// (lavfi "testsrc" sources read through the same path). The environment
// variable KIVRA_CAMERA_INPUT ("format:address", e.g.
// "lavfi:testsrc=size=640x360:rate=30,realtime" or "v4l2:/dev/video4") names
// the one camera instead of the nodes. Any thread.
class CameraDevices
{
public:
    // How a camera is opened: the libavformat input format and its address.
    struct Input
    {
        CaptureDevice device;
        QString format;
        QString url;
    };

    static QList<CaptureDevice> cameras();
    static std::optional<CaptureDevice> camera(const QString& uniqueId);
    // The first camera; none without one.
    static std::optional<CaptureDevice> defaultCamera();
    // The input of a listed camera; none when it is not connected.
    static std::optional<Input> input(const QString& uniqueId);

    // Where the nodes are looked up ("/dev").
    static void setDeviceFolder(const QString& folder);
    static QString deviceFolder();
    // Replaces the nodes by these inputs; an empty list puts the nodes back.
    static void setInputsForTesting(const QList<Input>& inputs);

    static constexpr const char* InputVariable = "KIVRA_CAMERA_INPUT";
    // The camera KIVRA_CAMERA_INPUT names; none when unset or malformed.
    static std::optional<Input> configuredInput();

private:
    static QList<Input> inputs();
};
