#pragma once

#include <QImage>
#include <QString>

#include <memory>

// Decodes single frames of a video file with libav: the frame shown at an exact
// time (the last one that starts at or before it). With a time limit, reading
// the file stops once open() or a frameAt() has taken that long (a file that
// is large and holds little video cannot hold the caller long). Not
// thread-safe: one thread uses a decoder at a time.
class VeskFrameDecoder
{
public:
    VeskFrameDecoder();
    ~VeskFrameDecoder();
    VeskFrameDecoder(const VeskFrameDecoder&) = delete;
    VeskFrameDecoder& operator=(const VeskFrameDecoder&) = delete;

    // Each later open() and frameAt() reads for at most `milliseconds` (0, the
    // default: no limit).
    void setTimeLimit(int milliseconds) { m_timeLimitMs = milliseconds; }
    // False when the file has no decodable video stream.
    bool open(const QString& path);
    bool isOpen() const;
    // The frame at the time in milliseconds, at most maxWidth pixels wide; a
    // null image when none could be decoded.
    QImage frameAt(qint64 milliseconds, int maxWidth = 960);

private:
    struct State;
    std::unique_ptr<State> m_state;
    int m_timeLimitMs = 0;
};
