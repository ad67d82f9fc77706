#pragma once

#include <QObject>

class QWidget;

// The main window's controller as the views inside it reach it (a view
// controller's windowController): hiding the window, sending the user to
// sign-in, reloading everything after an organisation change, and the height
// of the navigation view above the lists. The shell installs the one the
// application uses; main thread only.
class MainWindowAccess : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~MainWindowAccess() override = default;

    virtual QWidget* window() const = 0;
    virtual void hideWindow() = 0;
    virtual void authenticateUser() = 0;
    virtual void resetForOrganizationChange(bool showLoading) = 0;
    // The height the navigation view is given; 0 while it is collapsed.
    virtual int heightNavigationView() const = 0;
    virtual void updateHeightNavigationView() {}

    // The window controller of the application delegate, when one is installed.
    static MainWindowAccess* applicationWindowController();
    static void setApplicationWindowController(MainWindowAccess* controller);

    // The controller that runs a top-level window, kept on the window itself;
    // null for a window no controller claimed.
    static QObject* controllerOfWindow(const QWidget* window);
    static void setControllerOfWindow(QWidget* window, QObject* controller);
};
