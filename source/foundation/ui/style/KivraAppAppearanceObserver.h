#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>

class Appearance;

// Calls back when the application's light or dark appearance changes: once at
// once when observing starts, then twice for each change (just before and just
// after it takes effect). A new observation replaces, and ends, the earlier one.
class KivraAppAppearanceObserver : public QObject
{
    Q_OBJECT

public:
    // Follows the shared Appearance.
    explicit KivraAppAppearanceObserver(QObject* parent = nullptr);
    explicit KivraAppAppearanceObserver(Appearance& appearance, QObject* parent = nullptr);
    ~KivraAppAppearanceObserver() override;

    void observeAppearanceChangeWithCompletion(std::function<void()> completionHandler);
    bool isObserving() const { return static_cast<bool>(m_observer); }

private:
    void notify();

    Appearance* m_appearance = nullptr;
    QMetaObject::Connection m_observer;
    std::function<void()> m_completionHandler;
};
