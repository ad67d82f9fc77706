#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Stands in for the browser: QDesktopServices hands it what it would open.
class OpenedAddresses : public QObject
{
    Q_OBJECT
public:
    OpenedAddresses();
    ~OpenedAddresses() override;
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};
