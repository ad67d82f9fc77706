#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

class DropsListRecordingView;
class VeskDropsController;

// Shows the running recording (screen or camera-only) above the first row of
// every drops list, including lists opened while it runs, and takes it away
// when the recording finishes, is cancelled or fails.
class KivraDropsRecordingViews : public QObject
{
    Q_OBJECT

public:
    explicit KivraDropsRecordingViews(QObject* parent = nullptr);
    ~KivraDropsRecordingViews() override;

    bool isShowing() const { return m_showing; }

private:
    void recordingStateChanged(int state);
    void attach(VeskDropsController* list);
    void detachAll();

    bool m_showing = false;
    QHash<VeskDropsController*, QPointer<DropsListRecordingView>> m_views;
};
