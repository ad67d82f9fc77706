#pragma once

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>

// The RETRY banner of the main window: one orange "RETRY" button, pressed also
// by Return, that runs the retry action its owner sets.
class FailedUploadsAvailableView final : public QWidget
{
    Q_OBJECT
public:
    explicit FailedUploadsAvailableView(QWidget* parent = nullptr);

    QPushButton* retryFailedUploadsButton() const { return m_retryFailedUploadsButton; }
    std::function<void()> retryAction;

public slots:
    // Runs retryAction when one is set.
    void retryFailedUploads();

private:
    QPointer<QPushButton> m_retryFailedUploadsButton;
};
