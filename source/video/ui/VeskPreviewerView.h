#pragma once

#include <QImage>
#include <QWidget>

#include <memory>

class QThreadPool;
class VeskFrameDecoder;

// The still frame laid over the player while a terminal is dragged: the exact
// frame at a time, decoded with libav away from the main thread. Seeks chase:
// the newest wanted time is always stored in chaseTime, and a decode that
// finishes with a newer time stored goes on to it, so a fast drag ends on the
// frame of its last position. Times are milliseconds.
class VeskPreviewerView : public QWidget
{
    Q_OBJECT

public:
    explicit VeskPreviewerView(QWidget* parent = nullptr);
    ~VeskPreviewerView() override;

    // Opens the file for previews; false when it has no decodable video.
    bool setSource(const QString& path);
    void clearSource();
    bool hasSource() const;

    bool isSeekInProgress() const { return m_isSeekInProgress; }
    qint64 chaseTime() const { return m_chaseTime; }
    void setChaseTime(qint64 time) { m_chaseTime = time; }
    // Stores the time and starts the chase unless one runs, which then follows it.
    void chase(qint64 time);
    void seekToChaseTime();

    QImage image() const { return m_image; }
    // The time of the frame shown; -1 before the first.
    qint64 shownTime() const { return m_shownTime; }

signals:
    // A wanted frame was decoded and is shown.
    void frameShown(qint64 time);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void decoded(quint64 generation, qint64 target, const QImage& image);

    std::shared_ptr<VeskFrameDecoder> m_decoder;
    std::unique_ptr<QThreadPool> m_pool;
    quint64 m_generation = 0;
    bool m_isSeekInProgress = false;
    qint64 m_chaseTime = 999999999000;
    QImage m_image;
    qint64 m_shownTime = -1;
};
