#pragma once

#include <QTimer>
#include <QUrl>
#include <QWidget>

class QLabel;
class VeskAutoUploadCardBox;
class VeskAutoUploadCardButton;

// The card that says the link of an automatically uploaded screenshot is
// ready: title, a line on the clipboard, the shortened link with a "Copy"
// button, and "Got it" and "Open in Kivra". It is 380 points wide; its height
// follows its content.
class VeskAutoUploadSuccessView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int PreferredWidth = 380;
    static int preferredWidth() { return PreferredWidth; }

    explicit VeskAutoUploadSuccessView(QWidget* parent = nullptr);

    void configureWithShareURL(const QUrl& url);
    // The link without scheme and fragment: host, ":port" when given, the path
    // unless empty or "/", "?query" when there is one. Without a host the whole
    // address, or nothing.
    static QString displayStringForURL(const QUrl& url);

    QString shareLink() const { return m_shareLink; }
    QUrl shareURL() const { return m_shareURL; }
    QLabel* subtitleLabel() const { return m_subtitleLabel; }
    QLabel* linkLabel() const { return m_linkLabel; }
    VeskAutoUploadCardButton* linkCopyButton() const { return m_linkCopyButton; }
    VeskAutoUploadCardButton* closeButton() const { return m_closeButton; }
    VeskAutoUploadCardButton* gotItButton() const { return m_gotItButton; }
    VeskAutoUploadCardButton* openInKivraButton() const { return m_openButton; }
    // The height the card needs at its width.
    int fittingHeight() const;

    void copyLinkButtonPressed();
    void gotItButtonPressed();
    void openInKivraButtonPressed();

signals:
    // The card's window should close.
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildContent();
    void applyColors();

    QString m_shareLink;
    QUrl m_shareURL;
    QLabel* m_checkmark = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitleLabel = nullptr;
    QLabel* m_linkIcon = nullptr;
    QLabel* m_linkLabel = nullptr;
    VeskAutoUploadCardBox* m_iconBox = nullptr;
    VeskAutoUploadCardBox* m_linkBox = nullptr;
    VeskAutoUploadCardButton* m_closeButton = nullptr;
    VeskAutoUploadCardButton* m_linkCopyButton = nullptr;
    VeskAutoUploadCardButton* m_gotItButton = nullptr;
    VeskAutoUploadCardButton* m_openButton = nullptr;
    QTimer m_copiedTimer;
};
