#pragma once

#include <QByteArray>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>
#include <unordered_map>

struct xcb_connection_t;

// Frames of a part of an X screen built without some windows: the top-level
// windows are redirected automatically (the screen looks as it did), and each
// frame is composed on the server from the desktop's background
// (RootBackground) and then, bottom to top, the windows' own pictures,
// leaving out the windows of the left-out processes except the ones named (a
// compositing manager's overlay window, where it draws its finished screen,
// is not among the windows the server lists); then the pointer is drawn and
// the frame is read in one shared-memory transfer. Pixels are 32-bit BGRX
// rows, width * 4 bytes each.
//
// One thread at a time; it owns its X connection.
class RootBackground;

class CompositeFrameGrabber
{
public:
    // What is left out: every top-level window whose process is one of
    // `processes`, except the windows (client or frame ids) in `shown`.
    struct Exclusion
    {
        QSet<qint64> processes;
        QSet<quint32> shown;
    };

    // None, with the reason, when the display lacks Composite, Render or
    // shared memory, or the area is empty.
    static std::unique_ptr<CompositeFrameGrabber> open(const QByteArray& display, const QRect& area,
                                                       bool drawsCursor, QString* reason);
    ~CompositeFrameGrabber();
    CompositeFrameGrabber(const CompositeFrameGrabber&) = delete;
    CompositeFrameGrabber& operator=(const CompositeFrameGrabber&) = delete;

    void setExclusion(const Exclusion& exclusion) { m_exclusion = exclusion; }
    QSize size() const { return m_area.size(); }
    // One frame; none when the connection broke (the reason in `error`).
    std::optional<QByteArray> grab(QString* error);
    // How many windows the last frame left out.
    int leftOutCount() const { return m_leftOut; }

private:
    CompositeFrameGrabber() = default;
    bool setUp(QString* reason);
    qint64 processOf(quint32 window, quint32* client);
    void drawCursor(QByteArray& frame);
    void forgetGoneWindows(const QSet<quint32>& present);
    // Whether the window is left out (its process found first when new).
    bool isLeftOut(quint32 window);
    // The window's picture, made on first use; none for a visual Render lacks.
    quint32 pictureOf(quint32 window, quint32 visual, quint8 depth);

    struct Known
    {
        qint64 pid = 0;
        quint32 client = 0;
        quint32 picture = 0;
        quint8 depth = 0;
    };

    xcb_connection_t* m_connection = nullptr;
    QRect m_area;
    bool m_drawsCursor = true;
    quint32 m_root = 0;
    quint8 m_rootDepth = 24;
    quint32 m_rootVisual = 0;
    int m_screenNumber = 0;
    int m_screenWidth = 0;
    std::unique_ptr<RootBackground> m_background;
    quint32 m_target = 0;        // pixmap the frame is composed in
    quint32 m_targetPicture = 0; // its picture
    quint32 m_shmSegment = 0;
    int m_shmId = -1;
    void* m_shmAddress = nullptr;
    quint32 m_pidAtom = 0;
    std::unordered_map<quint32, quint32> m_formatOfVisual;
    std::unordered_map<quint32, Known> m_known;
    Exclusion m_exclusion;
    int m_leftOut = 0;
    int m_frameNumber = 0;
};
