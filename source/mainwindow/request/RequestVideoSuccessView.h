#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class CopyLinkButton;
class QLabel;

// What replaces the request-content form once the link is made: the link
// with a copy button that confirms each copy for a while, Done, "Create
// another" (a fresh form from the application) and "See previous requests".
// Main thread.
class RequestVideoSuccessView : public QWidget
{
    Q_OBJECT
public:
    RequestVideoSuccessView(const QString& link, std::function<void()> onDone,
                            std::function<void()> onShowPreviousRequest, const QString& requestType,
                            double copiedFeedbackDuration, QWidget* parent = nullptr);

    QString link() const { return m_link; }
    QString requestType() const { return m_requestType; }
    bool isLinkCopied() const { return m_isLinkCopied; }

    // Announces the copy, puts the link on the clipboard and confirms it for
    // the feedback duration, counted from the latest copy.
    void copyLink();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setLinkCopied(bool copied);
    void elideLink();

    QString m_link;
    std::function<void()> m_onDone;
    std::function<void()> m_onShowPreviousRequest;
    QString m_requestType;
    bool m_isLinkCopied = false;
    // The pending reset of the confirmation; restarted by every copy.
    QTimer m_resetCopiedWorkItem;
    QLabel* m_linkLabel = nullptr;
    CopyLinkButton* m_copyButton = nullptr;
};
