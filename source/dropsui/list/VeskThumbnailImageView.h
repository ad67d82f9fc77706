#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>

// The thumbnail of a drop in a square frame with a thin grey border. A square
// picture is shown as it is; any other picture fills the square, cropped at
// its long sides (aspect fill). A remote thumbnail is asked for as the
// service's square rendition for this screen (64 or 128 pixels).
class VeskThumbnailImageView : public QWidget
{
    Q_OBJECT

public:
    explicit VeskThumbnailImageView(QWidget* parent = nullptr);
    ~VeskThumbnailImageView() override;

    // The border's colour: grey 0.592 at alpha 0.22.
    static QColor borderColor();

    // From any thread; the work happens on the main thread. A null image
    // clears the picture.
    void setImage(const QImage& image);
    void setPlaceholderImage(const QImage& image);
    void hideImage();
    // Main thread only.
    void showImage(const QImage& image);
    // The picture shown, or a null image.
    QImage currentImage() const;
    // Whether the picture is shown aspect-filled (a non-square picture).
    bool isShowingPlaceholder() const { return m_aspectFill; }

    // The address with the rendition sizes "350x105" and "w350-h105" replaced
    // by the square one for this screen; other addresses unchanged.
    static QUrl urlForSquareThumbnailFrom(const QUrl& url);
    // The same for a given device pixel ratio (2 or more: 128, else 64).
    static QUrl urlForSquareThumbnailFrom(const QUrl& url, qreal devicePixelRatio);
    // Loads the square rendition through the shared image cache; a new
    // address clears the picture first, the same address loads again over it.
    // When no picture comes (an error page, an empty answer, a placeholder)
    // the picture shown stays, remoteImageMissing is emitted, and the address
    // is asked again after the loader's back-off, a few times while the view
    // still shows it.
    void setImageWithURL(const QUrl& url, const QString& cacheKey);
    QUrl currentImageURL() const { return m_currentImageURL; }
    // No address is shown any more: late answers and retries are dropped.
    void forgetImageURL();
    // The last load of the current address brought no picture.
    bool isRemoteImageMissing() const { return m_remoteImageMissing; }
    // The next load of the address (as given to setImageWithURL) asks at once.
    static void forgetFailedLoads(const QUrl& url);
    // Asks the current address again when it failed and its back-off has passed.
    void retryIfMissing();

    static constexpr int ScheduledRetries = 5;

    bool isInProgress() const { return m_isInProgress; }
    void setIsInProgress(bool inProgress) { m_isInProgress = inProgress; }

signals:
    // The picture shown changed (set, replaced or cleared).
    void imageChanged();
    void remoteImageMissing();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_isInProgress = false;
    QImage m_image;
    // The square as last drawn (image, corners and border); null when it must
    // be drawn again.
    QPixmap m_rendered;
    bool m_aspectFill = false;
    QUrl m_currentImageURL;
    QString m_cacheKey;
    bool m_remoteImageMissing = false;
    int m_retriesLeft = 0;
    QTimer m_retryTimer;

    void loadCurrent();
};
