#pragma once

#include "dropsui/list/VeskThumbnailImageView.h"

// The thumbnail of a list row: announces that the row can be dragged with the
// open and closed hand cursors, and reads "Completing upload..." as its
// tooltip while the row's upload completes (arrow cursor then).
class VeskCellThumbnailImageView : public VeskThumbnailImageView
{
    Q_OBJECT

public:
    static inline const QString CompletingUploadTooltip = QStringLiteral("Completing upload...");

    explicit VeskCellThumbnailImageView(QWidget* parent = nullptr);

    // Shared by every row thumbnail: a mouse button is held on one.
    static bool isMouseHeld();
    // The cursor the view shows now.
    Qt::CursorShape currentCursorShape() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void cursorUpdate();
};
