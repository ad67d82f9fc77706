#pragma once

#include <QImage>
#include <QString>

#include <memory>

// An image file read on the background pool while the caller does other work
// (reads the other frame of a pair, waits for a grab). take() hands the image
// over: it reads the file on the caller's thread when no pool thread has
// started on it yet, and waits at most TimeLimitMs for one that has. A null
// image when the file cannot be read or its read did not end in time. Made and
// taken on one thread, not the application's main thread.
class PendingImageRead
{
public:
    static constexpr int TimeLimitMs = 10000;

    explicit PendingImageRead(QString path);
    ~PendingImageRead();
    PendingImageRead(const PendingImageRead&) = delete;
    PendingImageRead& operator=(const PendingImageRead&) = delete;

    // Once; a second call answers a null image.
    QImage take();

private:
    struct State;
    std::shared_ptr<State> m_state;
};
