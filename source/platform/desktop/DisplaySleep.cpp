#include "DisplaySleep.h"

DisplaySleep::DisplaySleep(QObject* parent) : DisplaySleep(QDBusConnection::sessionBus(), parent) {}
DisplaySleep::DisplaySleep(const QDBusConnection& bus, QObject* parent) : QObject(parent), m_bus(bus) {}
DisplaySleep::~DisplaySleep() = default;
void DisplaySleep::inhibit(const QString&, std::function<void(bool, const QString&)>) {}
void DisplaySleep::uninhibit() {}
