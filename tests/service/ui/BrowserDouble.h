#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Stands in for the browser: QDesktopServices hands it the http and https
// addresses it is asked to open.
class BrowserDouble : public QObject
{
    Q_OBJECT
public:
    BrowserDouble();
    ~BrowserDouble() override;
    // From now on the browser cannot be started: the handler names no method.
    void refuseToOpen();

    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};
