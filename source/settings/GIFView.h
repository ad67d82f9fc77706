#pragma once

#include <QLabel>
#include <QPointer>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

#include <QMovie>

// Plays an animated GIF file. The file is read and checked away from the main
// thread; the view stays empty until then, and for good when the file cannot
// be read or holds no image. The animation is made at `size` and scaled, its
// proportions kept, into the view. The file and the size are fixed at
// creation.
class GIFView : public QLabel
{
    Q_OBJECT
public:
    // An empty path gives an empty view and no background work.
    GIFView(const QString& gifPath, const QSizeF& size, QWidget* parent = nullptr);

    QString gifPath() const { return m_gifPath; }
    QSizeF imageSize() const { return m_size; }
    // The playing animation; null while loading and when there is none.
    QMovie* movie() const { return m_movie; }

    // The pixel size of the file's first image; none when the file cannot be
    // read or is no image.
    static std::optional<QSize> pixelSize(const QString& gifPath);

Q_SIGNALS:
    // The load has ended: with an animation (movie() set) or without.
    void loadFinished(bool loaded);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showAnimation(const QByteArray& bytes);
    void fitAnimation();

    const QString m_gifPath;
    const QSizeF m_size;
    QPointer<QMovie> m_movie;
};
