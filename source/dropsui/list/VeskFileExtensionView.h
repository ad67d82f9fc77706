#pragma once

#include "drops/VSKDrop.h"

#include <QWidget>

class QLabel;
class QPushButton;

// What the drop viewer shows for a file it cannot preview: a file icon with
// the name's extension on it and, when asked for, a Download button that
// saves the file where the user chooses.
class VeskFileExtensionView : public QWidget
{
    Q_OBJECT

public:
    VeskFileExtensionView(const VSKDropRef& drop, bool isDownloadButtonVisible, QWidget* parent = nullptr);

    VSKDropRef drop() const { return m_drop; }
    bool isDownloadButtonVisible() const { return m_isDownloadButtonVisible; }

    QLabel* imageViewIcon();
    QLabel* extensionLabel();
    QPushButton* downloadButton();

    void downloadButtonClicked();
    QSize sizeHint() const override { return {500, 300}; }

private:
    void configureView();

    VSKDropRef m_drop;
    bool m_isDownloadButtonVisible = false;
    QLabel* m_imageViewIcon = nullptr;
    QLabel* m_extensionLabel = nullptr;
    QPushButton* m_downloadButton = nullptr;
};
