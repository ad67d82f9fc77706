#pragma once

class QMimeData;

#include "shell/VeskStatusItemImageFactory.h"
#include "shell/VeskStatusItemState.h"

#include <QImage>
#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>

class QTimer;

// The status item's icon: shows one of the icon states, flashes a success or
// error icon over it for a moment, draws the upload progress, animates the
// indeterminate progress and reports clicks and dropped files. The same image
// (`iconImage()`) feeds the tray icon and paints this widget where the item
// is a window of its own.
class VeskStatusItemView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int IndeterminateProgressIntervalMs = 330;
    static constexpr int FlashDurationMs = 750;

    explicit VeskStatusItemView(QWidget* parent = nullptr);
    ~VeskStatusItemView() override;

    VeskStatusItemState state() const { return m_state; }
    void setState(VeskStatusItemState state);
    VeskStatusItemState flashingState() const { return m_flashingState; }
    void flashState(VeskStatusItemState state);
    bool isFlashing() const { return m_flashVisible; }
    double progress() const { return m_progress; }
    void setProgress(double progress);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isEnabled() const { return m_isEnabled; }
    void setIsEnabled(bool enabled);

    void updateStatusImage();
    void updateFlashingImage();
    void darkModeChanged();
    void startIndeterminateProgress();
    void stopIndeterminateProgress();
    bool isIndeterminateProgressRunning() const;

    // The image shown for the state (the image view's content) and the icon
    // as drawn: the progress bar, the state image and any flash over it.
    QImage stateImage() const { return m_image; }
    QImage iconImage() const;

    const VeskStatusItemImageFactory& imageFactory() const { return m_imageFactory; }
    // Whether the network can be reached; while it cannot, the icon shows the
    // unreachable state. Without an answer the system's network information
    // decides.
    void setReachabilityCheck(std::function<bool()> isReachable);
    void setIsRecordingCheck(std::function<bool()> isRecording);
    // Takes what another application drops on the item (files, text, a
    // picture); answers whether it was taken. Without one nothing is taken.
    void setDropHandler(std::function<bool(const QMimeData*)> handler);
    // Whether a drag holds content of a kind the item takes.
    static bool acceptsDrag(const QMimeData* mime);

    QSize sizeHint() const override { return {26, 22}; }

Q_SIGNALS:
    void mouseDown(Qt::KeyboardModifiers modifiers);
    void rightMouseDown();
    // The drawn icon changed.
    void iconChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool isNetworkReachable() const;
    void updateIndeterminateProgress();
    void drawProgress(QPainter& painter, const QRect& bounds) const;
    void hideFlash();
    // Runs `work` at once on the main thread, else queues it there.
    void onMainThread(std::function<void()> work);

    VeskStatusItemState m_state = VeskStatusItemStateDefault;
    VeskStatusItemState m_flashingState = VeskStatusItemStateDefault;
    double m_progress = 0;
    bool m_selected = false;
    bool m_isEnabled = true;
    bool m_dragHandled = false;
    bool m_flashVisible = false;
    QImage m_mask;
    QImage m_image;
    QImage m_flashImage;
    VeskStatusItemImageFactory m_imageFactory;
    QTimer* m_indeterminateProgressTimer = nullptr;
    QTimer* m_flashTimer = nullptr;
    int m_indeterminateProgressStep = 0;
    std::function<bool()> m_isReachable;
    std::function<bool(const QMimeData*)> m_dropHandler;
};
