#pragma once

#include "upload/VeskAutoUploadSuccessView.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QWidget;
struct Notification;

// Finishes an accepted offer to upload screenshots automatically: asks for the
// screenshot folder, checks that it holds screenshots, turns automatic upload
// on, uploads the screenshot that led to the offer and then shows the card
// with its link. The window stays hidden until the card is ready. Any failed
// upload while the controller is open closes it. Main thread only.
class VeskAutoUploadPromptWindowController final : public QObject
{
    Q_OBJECT

public:
    explicit VeskAutoUploadPromptWindowController(QObject* parent = nullptr);
    ~VeskAutoUploadPromptWindowController() override;

    QString triggeringPath() const { return m_triggeringPath; }
    void setTriggeringPath(const QString& path) { m_triggeringPath = path; }
    // Runs when the granted folder holds no screenshot.
    void setIncorrectFolderHandler(std::function<void()> handler)
    {
        m_incorrectFolderHandler = std::move(handler);
    }

    void startAutoUpload();
    // The folder the user granted; an empty address when the dialog was
    // cancelled.
    void handleGrantedScreenshotsFolder(const QUrl& folder);
    static bool folderContainsScreenshots(const QUrl& folder);
    void uploadTriggeringScreenshotWithGrantedURL(const QUrl& folder);
    void presentLinkReadyCardWithShareURL(const QUrl& url);
    // Stops observing uploads and closes the window.
    void close();

    bool isClosed() const { return m_closed; }
    // The card's window (made with the controller, shown only with the card).
    QWidget* window() const { return m_window.get(); }
    VeskAutoUploadSuccessView* cardView() const { return m_cardView; }

signals:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void observeFailures();
    void uploadStarted(const Notification& notification);
    void uploadFailed(const Notification& notification);

    QString m_triggeringPath;
    std::function<void()> m_incorrectFolderHandler;
    std::unique_ptr<QWidget> m_window;
    QPointer<VeskAutoUploadSuccessView> m_cardView;
    quint64 m_startedObserver = 0;
    bool m_closed = false;
};
