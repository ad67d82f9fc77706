#pragma once

#include "mainwindow/MainWindowPanels.h"

#include <QList>
#include <QMetaObject>
#include <QObject>

#include <memory>

// What the main window keeps of the panels it hosts besides their views: the
// recording setup and the recording controls made by their factories, the
// web panel, and the screen observation while the setup is shown. A child of
// the window controller. Main thread.
class HostedPanelsState : public QObject
{
    Q_OBJECT
public:
    explicit HostedPanelsState(QObject* parent) : QObject(parent) {}
    ~HostedPanelsState() override { stopObservingScreens(); }

    void stopObservingScreens()
    {
        for (const QMetaObject::Connection& connection : screenConnections)
            QObject::disconnect(connection);
        screenConnections.clear();
    }

    std::unique_ptr<MainWindowRecordingHelper> recordingHelper;
    std::unique_ptr<MainWindowRecordingControls> recordingControls;
    std::unique_ptr<MainWindowWebPanel> webPanel;
    QList<QMetaObject::Connection> screenConnections;
};
