#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <memory>

class QThreadPool;

// Told of clicks and drags on the timeline strip, in the strip's parent's
// coordinates.
class VeskTerminalTimelineDelegate
{
public:
    virtual ~VeskTerminalTimelineDelegate() = default;
    virtual void timelineClickedOrDraggedAtMousePoint(const QPointF& point) = 0;
};

// The strip under the terminals: pictures of the clip's frames side by side,
// from its start at the left edge to its end at the right; a click or drag on
// it moves the playhead. The frames are decoded away from the main thread, one
// strip at a time, again when the strip's size or the movie changes.
class VeskTerminalTimeline : public QWidget
{
    Q_OBJECT

public:
    explicit VeskTerminalTimeline(QWidget* parent = nullptr);
    ~VeskTerminalTimeline() override;

    VeskTerminalTimelineDelegate* delegate() const { return m_delegate; }
    void setDelegate(VeskTerminalTimelineDelegate* delegate) { m_delegate = delegate; }

    // The movie whose frames the strip shows (an empty path: none).
    void setSource(const QString& path, qint64 durationMs);
    // The pictures of the strip decoded so far, left to right.
    QList<QImage> framePictures() const { return m_frames; }
    int wantedFrameCount() const;

signals:
    // Every picture of the strip is decoded.
    void framePicturesReady();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void report(QMouseEvent* event);
    void decodeStrip();
    void decoded(quint64 generation, const QList<QImage>& frames);

    VeskTerminalTimelineDelegate* m_delegate = nullptr;
    std::unique_ptr<QThreadPool> m_pool;
    QString m_path;
    qint64 m_durationMs = 0;
    quint64 m_generation = 0;
    QList<QImage> m_frames;
};
