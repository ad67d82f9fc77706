#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// The security sheet's window: header with the item's name and the header
// button, the option and expiry sections (or the collection editor), the
// retention notice, the message line and the busy overlay. Escape and a close
// run the cancel handler instead of closing by themselves.
class VeskDropSecurityWindow : public QDialog
{
    Q_OBJECT

public:
    explicit VeskDropSecurityWindow(QWidget* parent = nullptr);

    void setCancelHandler(std::function<void()> handler) { m_cancel = std::move(handler); }
    void reject() override;

    QLabel* dropTitleView = nullptr;
    QPushButton* backButton = nullptr;
    QLabel* securitySubtitle = nullptr;
    QWidget* optionsStackView = nullptr;
    QVBoxLayout* optionsStackLayout = nullptr;
    QLabel* expirationSubtitle = nullptr;
    QWidget* expirationStackView = nullptr;
    QVBoxLayout* expirationStackLayout = nullptr;
    QWidget* collectionEditorView = nullptr;
    QLabel* userInfoLabel = nullptr;
    QWidget* activityBackView = nullptr;
    QProgressBar* progressIndicator = nullptr;
    QWidget* retentionBox = nullptr;
    QLabel* rententionPolicy = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::function<void()> m_cancel;
};
