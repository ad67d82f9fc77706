/*
 * Lists the cameras and resolves a camera's id to the input that opens it. Test inputs come first,
 * then the environment variable, then the video nodes in the folder; the first source that yields
 * something replaces the others. The public lookups all go through inputs(), which builds the list
 * anew on each call, so a result reflects the devices present at that moment. The folder and test
 * inputs are shared by the process under one mutex.
 */
#include "recordings/control/CameraDevices.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
struct Registry
{
    QMutex lock;
    QString folder = QStringLiteral("/dev");
    QList<CameraDevices::Input> testInputs;
};

Registry& registry()
{
    static Registry r;
    return r;
}

// The card name of a node that captures video; none for output-only and
// metadata nodes, and for nodes that cannot be opened.
std::optional<QString> captureCardName(const QString& path)
{
    // Nonblocking, so that probing does not wait on the device, and close-on-exec, so that child
    // processes do not inherit the descriptor.
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    v4l2_capability caps{};
    const int status = ::ioctl(fd, VIDIOC_QUERYCAP, &caps);
    ::close(fd);
    if (status < 0)
        return std::nullopt;
    // The general field covers the whole device and device_caps just this node. A webcam's
    // metadata node can thus show video capture in the first but not in the second, so the second
    // is preferred where the driver fills it in.
    const quint32 device = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    if (!(device & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)))
        return std::nullopt;
    const QString card = QString::fromUtf8(reinterpret_cast<const char*>(caps.card)).trimmed();
    // A driver without a card name still gets a label, such as video0.
    return card.isEmpty() ? QFileInfo(path).fileName() : card;
}
} // namespace

QList<CameraDevices::Input> CameraDevices::inputs()
{
    QString folder;
    {
        // The lock covers only the reading of the settings; probing nodes below can take time and
        // runs without it.
        QMutexLocker guard(&registry().lock);
        if (!registry().testInputs.isEmpty())
            return registry().testInputs;
        folder = registry().folder;
    }
    if (const std::optional<Input> configured = configuredInput())
        return {*configured};
    // The System filter is what lets device nodes through, as they are not regular files.
    QStringList nodes = QDir(folder).entryList({QStringLiteral("video*")}, QDir::System | QDir::Files);
    QCollator collator;
    // Numeric order puts video2 before video10, which plain text order would reverse; it also
    // decides which camera is the default.
    collator.setNumericMode(true);
    std::sort(nodes.begin(), nodes.end(), collator);
    QList<Input> found;
    for (const QString& node : nodes) {
        const QString path = QDir(folder).filePath(node);
        const std::optional<QString> card = captureCardName(path);
        if (!card)
            continue;
        Input input;
        input.device = CaptureDevice{path, *card, CaptureDevice::Medium::Video};
        input.format = QStringLiteral("v4l2");
        input.url = path;
        found.append(input);
    }
    return found;
}

std::optional<CameraDevices::Input> CameraDevices::configuredInput()
{
    const QString value = qEnvironmentVariable(InputVariable).trimmed();
    const qsizetype colon = value.indexOf(QLatin1Char(':'));
    // Both sides need text: a missing colon, ":x" and "x:" are all refused. Only the first colon
    // splits, so "lavfi:testsrc=size=640x360:rate=30" keeps its later colon in the address.
    if (colon <= 0 || colon == value.size() - 1)
        return std::nullopt;
    Input input;
    input.format = value.left(colon);
    input.url = value.mid(colon + 1);
    // The id contains the whole value, so an id kept from earlier stops matching once the variable
    // changes.
    input.device =
        CaptureDevice{QStringLiteral("input:") + value, QStringLiteral("Camera (%1)").arg(input.format),
                      CaptureDevice::Medium::Video};
    return input;
}

QList<CaptureDevice> CameraDevices::cameras()
{
    QList<CaptureDevice> devices;
    for (const Input& input : inputs())
        devices.append(input.device);
    return devices;
}

std::optional<CaptureDevice> CameraDevices::camera(const QString& uniqueId)
{
    if (const std::optional<Input> found = input(uniqueId))
        return found->device;
    return std::nullopt;
}

std::optional<CaptureDevice> CameraDevices::defaultCamera()
{
    // Listed once, so the emptiness check and the first element refer to the same list.
    const QList<CaptureDevice> all = cameras();
    if (all.isEmpty())
        return std::nullopt;
    return all.first();
}

std::optional<CameraDevices::Input> CameraDevices::input(const QString& uniqueId)
{
    // Answered before listing, which would open each node.
    if (uniqueId.isEmpty())
        return std::nullopt;
    for (const Input& input : inputs()) {
        if (input.device.uniqueId == uniqueId)
            return input;
    }
    return std::nullopt;
}

void CameraDevices::setDeviceFolder(const QString& folder)
{
    QMutexLocker guard(&registry().lock);
    registry().folder = folder;
}

QString CameraDevices::deviceFolder()
{
    QMutexLocker guard(&registry().lock);
    return registry().folder;
}

void CameraDevices::setInputsForTesting(const QList<Input>& inputs)
{
    QMutexLocker guard(&registry().lock);
    registry().testInputs = inputs;
}
